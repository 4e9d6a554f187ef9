// The process port over the Win32 API: the shell start (CreateProcessA with
// a window style), the wait for a process by its identifier, and
// ShellExecuteExA with a wait for the started process.
#pragma once

// winbase.h's empty Yield() macro would hide UserInterface::Yield in ports.h.
#ifdef Yield
#undef Yield
#endif

#include "platform/ports.h"

namespace zd {

class Win32Processes : public Processes {
public:
    std::uint32_t Start(const std::string& commandLine, WindowStyle style) override;
    bool WaitForProcess(std::uint32_t processId) override;
    ShellRun ShellExecuteAndWait(const std::string& program, const std::string& parameters, WindowStyle show,
                                 const std::string& workingFolder) override;
};

}  // namespace zd
