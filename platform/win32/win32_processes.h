// The process port over the Win32 API: Start (CreateProcessW with
// a window style, keeping the process handle for the wait) and
// ShellExecuteExW with a wait for the started process. Both waits are the
// one routine WaitForProgramEnd.
#pragma once

#include <windows.h>
#include "platform/foreground_hand_off.h"
#include "platform/ports.h"

namespace zd {

// Waits without a time limit until the process behind the handle has
// ended. Meanwhile it answers the messages other threads and programs send
// to this thread's windows (WM_GETTEXT from a screen reader, a broadcast, a
// test driver), while no input is taken: a GUI thread that waits without
// answering them hangs its senders. Every wait for a started program goes
// through here. It brings no window forward: a program started with a
// window of its own is noted in the ForegroundHandOff when it has ended,
// and the next message box brings the setup forward first
// (win32_foreground.h).
void WaitForProgramEnd(HANDLE process);

// Each ended wait for a program is noted in `handOff`, which the message
// boxes of the user-interface port read (platform/foreground_hand_off.h).
class Win32Processes : public Processes {
public:
    explicit Win32Processes(ForegroundHandOff& handOff) : handOff_(handOff) {}
    std::unique_ptr<StartedProgram> Start(const std::string& commandLine, WindowStyle style,
                                          const std::string& workingFolder) override;
    std::unique_ptr<HeldProgramFile> HoldProgramFile(const std::string& path) override;
    bool StartAsDesktopUser(const HeldProgramFile& program, const std::string& workingFolder,
                            WindowStyle style) override;
    void StartHeldProgram(const HeldProgramFile& program, const std::string& workingFolder,
                          WindowStyle style) override;
    std::unique_ptr<StartedProgram> StartWithEnvironment(const std::string& commandLine, WindowStyle style,
                                                         const std::string& workingFolder,
                                                         const std::vector<EnvironmentVariable>& variables) override;
    ShellExecuteResult ShellExecuteAndWait(const std::string& program, const std::string& parameters,
                                           WindowStyle show, const std::string& workingFolder) override;

private:
    ForegroundHandOff& handOff_;
};

}  // namespace zd
