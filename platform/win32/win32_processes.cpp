#include "platform/win32/win32_processes.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "platform/error.h"
#include "platform/win32/win32_foreground.h"

namespace zd {
namespace {

// The descriptions a forms toolkit's shell start gives for a program that
// cannot be started.
std::string StartFailure(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return "Permission denied";
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
            return "Invalid procedure call or argument";
        default:
            return "File not found";
    }
}

}  // namespace

std::uint32_t Win32Processes::Start(const std::string& commandLine, WindowStyle style) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(style);
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into the command line.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        throw Error(StartFailure(GetLastError()));
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return pi.dwProcessId;
}

bool Win32Processes::WaitForProcess(std::uint32_t processId) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process) return false;
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    BringThreadWindowToFront(processId);
    return true;
}

ShellRun Win32Processes::ShellExecuteAndWait(const std::string& program, const std::string& parameters,
                                             WindowStyle show, const std::string& workingFolder) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // No error box of the shell's own: a start that fails is reported to
    // the caller as "not started", and the caller decides what to show.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = "open";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = workingFolder.empty() ? nullptr : workingFolder.c_str();
    info.nShow = static_cast<int>(show);
    ShellExecuteExA(&info);

    ShellRun run;
    if (reinterpret_cast<INT_PTR>(info.hInstApp) <= 32) return run;
    run.started = true;
    if (info.hProcess) {
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(info.hProcess, &code)) run.exitCode = code;
        const DWORD processId = GetProcessId(info.hProcess);
        CloseHandle(info.hProcess);
        run.waited = true;
        BringThreadWindowToFront(processId);
    }
    return run;
}

}  // namespace zd
