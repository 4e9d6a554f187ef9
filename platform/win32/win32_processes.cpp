#include "platform/win32/win32_processes.h"

#include <shellapi.h>

#include <vector>

#include "platform/error.h"
#include "platform/win32/win32_foreground.h"
#include "platform/win32/win32_scoped.h"
#include "platform/win32/win32_text.h"

namespace zd {
namespace {

// What the user reads, in the setup's failure message, when a program
// cannot be started.
std::string StartFailure(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return kPermissionDenied;
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
            return kInvalidCall;
        default:
            return kFileNotFound;
    }
}

// The process handle from the start, closed when the program object ends.
class Win32StartedProgram : public StartedProgram {
public:
    Win32StartedProgram(OwnedHandle process, DWORD id, WindowStyle style, bool wasInFront,
                        ForegroundHandOff& handOff)
        : process_(std::move(process)), id_(id), style_(style), wasInFront_(wasInFront), handOff_(handOff) {}
    std::uint32_t ProcessId() const override { return id_; }
    void Wait() override {
        WaitForProgramEnd(process_.Get());
        handOff_.ProgramEnded(id_, style_, wasInFront_);
    }

private:
    OwnedHandle process_;
    DWORD id_;
    WindowStyle style_;
    bool wasInFront_;
    ForegroundHandOff& handOff_;
};

}  // namespace

void WaitForProgramEnd(HANDLE process) {
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) break;  // ended (or the wait failed)
        // Answers the sent messages only; posted input stays queued.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

std::unique_ptr<StartedProgram> Win32Processes::Start(const std::string& commandLine, WindowStyle style,
                                                      const std::string& workingFolder) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(style);
    PROCESS_INFORMATION pi{};
    const bool wasInFront = NoOtherProgramIsInFront(handOff_);
    // CreateProcessW may write into the command line.
    std::wstring line = Wide(commandLine);
    const std::wstring folder = Wide(workingFolder);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        throw Error(StartFailure(GetLastError()));
    }
    OwnedHandle process(pi.hProcess);
    const OwnedHandle thread(pi.hThread);  // not needed; closed on the way out
    return std::make_unique<Win32StartedProgram>(std::move(process), pi.dwProcessId, style, wasInFront, handOff_);
}

ShellExecuteResult Win32Processes::ShellExecuteAndWait(const std::string& program, const std::string& parameters,
                                                       WindowStyle show, const std::string& workingFolder) {
    const std::wstring file = Wide(program);
    const std::wstring params = Wide(parameters);
    const std::wstring folder = Wide(workingFolder);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error box of the shell's own: a start that fails is reported to
    // the caller as "not started", and the caller decides what to show.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = params.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = static_cast<int>(show);
    const bool wasInFront = NoOtherProgramIsInFront(handOff_);
    ShellExecuteExW(&info);
    const OwnedHandle process(info.hProcess);

    ShellExecuteResult run;
    if (reinterpret_cast<INT_PTR>(info.hInstApp) <= 32) return run;
    run.started = true;
    if (process) {
        WaitForProgramEnd(process.Get());
        handOff_.ProgramEnded(GetProcessId(process.Get()), show, wasInFront);
        DWORD code = 0;
        if (GetExitCodeProcess(process.Get(), &code)) run.exitCode = code;
        run.waited = true;
    }
    return run;
}

}  // namespace zd
