#include "platform/win32/win32_processes.h"

#include <exdisp.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <cstdlib>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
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

namespace {

// Starts a command line shown with the style, in the working folder (empty:
// this program's), with the given environment block (nullptr: this
// program's own), and hands the process over to its program object.
std::unique_ptr<StartedProgram> CreateProgram(const std::string& commandLine, WindowStyle style,
                                              const std::string& workingFolder, wchar_t* environment,
                                              ForegroundHandOff& handOff) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(style);
    PROCESS_INFORMATION pi{};
    const bool wasInFront = NoOtherProgramIsInFront(handOff);
    // CreateProcessW may write into the command line.
    std::wstring line = Wide(commandLine);
    const std::wstring folder = Wide(workingFolder);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, environment ? CREATE_UNICODE_ENVIRONMENT : 0,
                        environment, folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        throw Error(StartFailure(GetLastError()));
    }
    OwnedHandle process(pi.hProcess);
    const OwnedHandle thread(pi.hThread);  // not needed; closed on the way out
    return std::make_unique<Win32StartedProgram>(std::move(process), pi.dwProcessId, style, wasInFront, handOff);
}

}  // namespace

std::unique_ptr<StartedProgram> Win32Processes::Start(const std::string& commandLine, WindowStyle style,
                                                      const std::string& workingFolder) {
    return CreateProgram(commandLine, style, workingFolder, nullptr, handOff_);
}

namespace {

// The core's UTF-8 text in UTF-16, NUL-terminated, as a buffer a call may
// write into.
std::vector<wchar_t> WideZ(const std::string& text) {
    const std::wstring wide = Wide(text);
    std::vector<wchar_t> out(wide.begin(), wide.end());
    out.push_back(L'\0');
    return out;
}

int CompareEntries(const void* a, const void* b) {
    return lstrcmpiW(*static_cast<const wchar_t* const*>(a), *static_cast<const wchar_t* const*>(b));
}

// This program's environment with the given variables in place of its own
// values of them, as one block of NAME=value strings in name order.
std::vector<wchar_t> EnvironmentBlock(const std::vector<EnvironmentVariable>& variables) {
    // Every entry, NUL-terminated, one after the other; then the block in
    // name order.
    std::vector<wchar_t> text;
    std::vector<std::size_t> starts;
    std::vector<std::vector<wchar_t>> names;
    for (const EnvironmentVariable& v : variables) {
        names.push_back(WideZ(v.name));
        const std::vector<wchar_t> value = WideZ(v.value);
        starts.push_back(text.size());
        text.insert(text.end(), names.back().begin(), names.back().end() - 1);
        text.push_back(L'=');
        text.insert(text.end(), value.begin(), value.end());
    }
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* p = own; *p; p += lstrlenW(p) + 1) {
            // "=C:=C:\\..." entries of the drives' folders have an empty name.
            const wchar_t* eq = p + 1;
            while (*eq && *eq != L'=') ++eq;
            std::vector<wchar_t> name(p, eq);
            name.push_back(L'\0');
            bool replaced = false;
            for (const auto& n : names) replaced = replaced || lstrcmpiW(n.data(), name.data()) == 0;
            if (replaced) continue;
            starts.push_back(text.size());
            text.insert(text.end(), p, p + lstrlenW(p) + 1);
        }
        FreeEnvironmentStringsW(own);
    }
    std::vector<const wchar_t*> entries;
    for (std::size_t at : starts) entries.push_back(text.data() + at);
    if (!entries.empty()) std::qsort(entries.data(), entries.size(), sizeof entries[0], CompareEntries);
    std::vector<wchar_t> block;
    for (const wchar_t* e : entries) block.insert(block.end(), e, e + lstrlenW(e) + 1);
    block.push_back(L'\0');
    return block;
}

}  // namespace

std::unique_ptr<StartedProgram> Win32Processes::StartWithEnvironment(const std::string& commandLine, WindowStyle style,
                                                                     const std::string& workingFolder,
                                                                     const std::vector<EnvironmentVariable>& variables) {
    std::vector<wchar_t> environment = EnvironmentBlock(variables);
    return CreateProgram(commandLine, style, workingFolder, environment.data(), handOff_);
}

namespace {

// A program file opened as itself, held with read sharing only, and its
// identity on its volume.
class Win32HeldProgramFile : public HeldProgramFile {
public:
    Win32HeldProgramFile(std::string path, OwnedHandle file, const BY_HANDLE_FILE_INFORMATION& info)
        : path_(std::move(path)),
          file_(std::move(file)),
          volume_(info.dwVolumeSerialNumber),
          indexHigh_(info.nFileIndexHigh),
          indexLow_(info.nFileIndexLow) {}
    const std::string& Path() const override { return path_; }

    // Throws zd::Error, naming the file, when its path no longer leads to
    // this very file.
    void CheckStillThere() const {
        const std::vector<wchar_t> wide = WideZ(path_);
        // Attributes only: no sharing conflict with the held handle.
        const OwnedHandle again(CreateFileW(wide.data(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!again || !GetFileInformationByHandle(again.Get(), &info) || info.dwVolumeSerialNumber != volume_ ||
            info.nFileIndexHigh != indexHigh_ || info.nFileIndexLow != indexLow_) {
            throw Error("'" + path_ + "' is no longer the file the setup wrote, so it was not started.");
        }
    }

private:
    std::string path_;
    OwnedHandle file_;
    DWORD volume_;
    DWORD indexHigh_;
    DWORD indexLow_;
};

// A wide string the system frees with SysFreeString.
class Bstr {
public:
    explicit Bstr(const std::vector<wchar_t>& text) : b_(SysAllocString(text.data())) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return b_; }

private:
    BSTR b_;
};

}  // namespace

std::unique_ptr<HeldProgramFile> Win32Processes::HoldProgramFile(const std::string& path) {
    const std::vector<wchar_t> wide = WideZ(path);
    // Nobody may write, rename or delete it while it is held; reading and
    // starting it stay possible.
    OwnedHandle file(CreateFileW(wide.data(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) throw Error(StartFailure(GetLastError()) + " '" + path + "'");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info)) throw Error(StartFailure(GetLastError()) + " '" + path + "'");
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        throw Error("'" + path + "' is not a plain file, so it was not started.");
    }
    if (info.nNumberOfLinks != 1) throw Error("'" + path + "' has another name elsewhere, so it was not started.");
    return std::make_unique<Win32HeldProgramFile>(path, std::move(file), info);
}

bool Win32Processes::StartAsDesktopUser(const HeldProgramFile& program, const std::string& workingFolder,
                                        WindowStyle style) {
    // The desktop's shell window, through its automation objects: its
    // folder view's Application object starts programs in the shell's own
    // process, as the user signed in at the desktop.
    try {
        static_cast<const Win32HeldProgramFile&>(program).CheckStillThere();
    } catch (const Error&) {
        return false;  // the held start says so
    }
    const ComScope com;
    ComPtr<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.OutVoid()))) {
        return false;
    }
    VARIANT location{};
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT empty{};
    empty.vt = VT_EMPTY;
    long window = 0;
    ComPtr<IDispatch> desktop;
    if (windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.Out()) != S_OK ||
        !desktop) {
        return false;
    }
    ComPtr<IServiceProvider> services;
    ComPtr<IShellBrowser> browser;
    ComPtr<IShellView> view;
    ComPtr<IDispatch> background;
    ComPtr<IShellFolderViewDual> folderView;
    ComPtr<IDispatch> application;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(desktop->QueryInterface(IID_IServiceProvider, services.OutVoid())) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.OutVoid())) ||
        FAILED(browser->QueryActiveShellView(view.Out())) || !view ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.OutVoid())) || !background ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.OutVoid())) ||
        FAILED(folderView->get_Application(application.Out())) || !application ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.OutVoid()))) {
        return false;
    }
    const Bstr file(WideZ(program.Path()));
    const Bstr folder(WideZ(workingFolder));
    VARIANT arguments{};
    arguments.vt = VT_EMPTY;
    VARIANT directory{};
    directory.vt = VT_BSTR;
    directory.bstrVal = folder.Get();
    VARIANT operation{};
    operation.vt = VT_EMPTY;
    VARIANT show{};
    show.vt = VT_I4;
    show.lVal = static_cast<LONG>(style);
    return SUCCEEDED(shell->ShellExecute(file.Get(), arguments, directory, operation, show));
}

void Win32Processes::StartHeldProgram(const HeldProgramFile& program, const std::string& workingFolder,
                                      WindowStyle style) {
    static_cast<const Win32HeldProgramFile&>(program).CheckStillThere();
    // Started by the path that leads to the held file, which nobody can
    // replace, rename or delete until the caller lets it go.
    Start(Quoted(program.Path()), style, workingFolder);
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
