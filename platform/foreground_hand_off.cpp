#include "platform/foreground_hand_off.h"

namespace zd {

void ForegroundHandOff::ProgramEnded(std::uint32_t processId, WindowStyle style, bool startedInFront) {
    // Only a program with a window of its own can have taken the activation.
    if (style == WindowStyle::Hidden) return;
    // A program started while the user worked elsewhere brings nothing back;
    // neither does one after it.
    pending_ = startedInFront;
    endedProcessId_ = processId;
}

std::optional<std::uint32_t> ForegroundHandOff::PendingRestore() const {
    if (!pending_) return std::nullopt;
    return endedProcessId_;
}

std::optional<std::uint32_t> ForegroundHandOff::TakeRestore() {
    const std::optional<std::uint32_t> restore = PendingRestore();
    pending_ = false;
    return restore;
}

}  // namespace zd
