// What the process starts tell the message boxes about the foreground.
//
// A program started with a window of its own (a console, an installer) can
// take the activation and leave it to nobody when it ends. The next message
// box then brings the setup back to the front first, so that it takes the
// keyboard, but only when the program was started while the setup, or
// nobody, was in front: one started while the user worked in another
// program brings nothing back. The program port notes each ended wait here;
// the user-interface port takes the note at its next message box. Both are
// given the one object (app/win32_main.cpp), which holds no system state.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ports.h"

namespace zd {

class ForegroundHandOff {
public:
    // A wait for a started program has ended. `startedInFront`: no window of
    // another program had the activation when it was started. A hidden
    // program changes nothing; a shown one replaces the earlier note.
    void ProgramEnded(std::uint32_t processId, WindowStyle style, bool startedInFront);

    // The shown program that ended last, while the next message box is to
    // bring the setup forward: its windows (and its console's) count as
    // nobody's, not as another program's.
    std::optional<std::uint32_t> PendingRestore() const;

    // Taken by a message box: the ended program to bring the setup back
    // from, once; empty when nothing is to be brought back.
    std::optional<std::uint32_t> TakeRestore();

private:
    bool pending_ = false;
    std::uint32_t endedProcessId_ = 0;
};

}  // namespace zd
