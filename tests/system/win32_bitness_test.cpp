// The world as a 32-bit program sees it on 64-bit Windows (WoW64), against
// the 64-bit one. This file is built into both test builds: the win64 tests
// run it as a 64-bit program, the win32 tests as a 32-bit one under WoW64.
// The expectations are the same for both, so the two runs together pin that
// the program's folders and tools come out alike for either width.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_scoped.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"
#include "system/commands.h"
#include "system/locations.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"
#include "tests/fakes/win32_rig.h"

namespace zd {
namespace {

constexpr bool k32Bit = sizeof(void*) == 4;

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool IsWow64(HANDLE process) {
    BOOL wow64 = FALSE;
    return IsWow64Process(process, &wow64) && wow64;
}

std::string Lower(std::string s) {
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The machine field of a PE file's header; 0 when it cannot be read.
WORD PeMachine(const std::string& path) {
    const OwnedHandle owned(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!owned) return 0;
    const HANDLE file = owned.Get();
    IMAGE_DOS_HEADER dos = {};
    IMAGE_FILE_HEADER header = {};
    DWORD n = 0;
    DWORD signature = 0;
    WORD machine = 0;
    if (ReadFile(file, &dos, sizeof dos, &n, nullptr) && n == sizeof dos && dos.e_magic == IMAGE_DOS_SIGNATURE &&
        SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        ReadFile(file, &signature, sizeof signature, &n, nullptr) && signature == IMAGE_NT_SIGNATURE &&
        ReadFile(file, &header, sizeof header, &n, nullptr) && n == sizeof header) {
        machine = header.Machine;
    }
    return machine;
}

// Volume and file index: the same file whatever path reached it.
struct FileId {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileId&) const = default;
};

bool IdOf(const std::string& path, FileId* id) {
    const OwnedHandle file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool ok = GetFileInformationByHandle(file.Get(), &info);
    if (ok) *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

// The folder this process's system tools come from: syswow64 for a 32-bit
// process on 64-bit Windows, the system folder otherwise.
std::string OwnToolsFolder() {
    char dir[MAX_PATH + 1] = {};
    if (IsWow64(GetCurrentProcess())) {
        GetSystemWow64DirectoryA(dir, MAX_PATH);
    } else {
        GetSystemDirectoryA(dir, MAX_PATH);
    }
    return dir;
}

// File-system redirection switched off for the lifetime of the object (a
// 32-bit process then sees the real system folder).
class NoRedirection {
public:
    NoRedirection() { active_ = IsWow64(GetCurrentProcess()) && Wow64DisableWow64FsRedirection(&old_); }
    ~NoRedirection() {
        if (active_) Wow64RevertWow64FsRedirection(old_);
    }
    NoRedirection(const NoRedirection&) = delete;
    NoRedirection& operator=(const NoRedirection&) = delete;

private:
    PVOID old_ = nullptr;
    bool active_ = false;
};

// Starts a command line suspended (it never runs), tells whether the
// process is a 32-bit one under WoW64, and ends it.
bool StartsAsWow64(const std::string& commandLine, bool* wow64) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi)) {
        return false;
    }
    const OwnedHandle process(pi.hProcess), thread(pi.hThread);
    *wow64 = IsWow64(process.Get());
    TerminateProcess(process.Get(), 0);
    WaitForSingleObject(process.Get(), 10000);
    return true;
}

// Runs a command line of the machine's native command interpreter with its
// output into a file, waits, and gives back the exit code and the output.
// The native interpreter (the 64-bit one on 64-bit Windows) is reached with
// redirection off.
struct Output {
    bool started = false;
    DWORD exitCode = 0;
    std::string text;
    bool wow64 = false;
};

Output RunNative(const std::string& command, const std::string& outFile) {
    Output out;
    char dir[MAX_PATH + 1] = {};
    GetSystemDirectoryA(dir, MAX_PATH);
    std::string line = "\"" + std::string(dir) + "\\cmd.exe\" /c \"" + command + " > \"" + outFile + "\"\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    {
        NoRedirection native;
        out.started =
            CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    }
    if (!out.started) return out;
    {
        const OwnedHandle process(pi.hProcess), thread(pi.hThread);
        out.wow64 = IsWow64(process.Get());
        WaitForSingleObject(process.Get(), 60000);
        GetExitCodeProcess(process.Get(), &out.exitCode);
    }
    const OwnedHandle in(CreateFileA(outFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (in) {
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(in.Get(), buf, sizeof buf, &n, nullptr) && n > 0) out.text.append(buf, n);
    }
    return out;
}

TEST(Win32Bitness, TheTestProgramIsAsWideAsItWasBuilt) {
    char dir[MAX_PATH + 1] = {};
    GetSystemDirectoryA(dir, MAX_PATH);
    // Every test of this build runs as a program of this width: a 32-bit
    // build that ran as something else would pin nothing.
    SYSTEM_INFO native = {};
    GetNativeSystemInfo(&native);
    if (native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
        EXPECT_EQ(IsWow64(GetCurrentProcess()), k32Bit);
    }
    // The system folder's name does not change with the width.
    if (UnderWine()) {
        EXPECT_EQ(std::string(dir), "C:\\windows\\system32");
    }
}

// The tools the program starts by their system-folder path. On 64-bit
// Windows a 32-bit program asking for C:\windows\system32\X gets the
// 32-bit X from syswow64: still the system's own file, of the program's
// own width.
TEST(Win32Bitness, ToolsByTheirSystemPathAreTheSystemsOwnOfTheProgramsWidth) {
    Win32SystemInfo sys;
    const WORD ownMachine = k32Bit ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
    const bool wow64 = IsWow64(GetCurrentProcess());
    for (const char* tool : {"cmd.exe", "sc.exe", "taskkill.exe", "shutdown.exe", "reg.exe"}) {
        SCOPED_TRACE(tool);
        const std::string path = SystemToolPath(sys, tool);
        EXPECT_EQ(Lower(path), Lower(GetSystemDir(sys)) + "\\" + tool);
        EXPECT_EQ(PeMachine(path), ownMachine) << path;

        FileId reached;
        FileId own;
        ASSERT_TRUE(IdOf(path, &reached)) << path;
        ASSERT_TRUE(IdOf(OwnToolsFolder() + "\\" + tool, &own));
        EXPECT_TRUE(reached == own) << path << " is not the file in " << OwnToolsFolder();

        bool childWow64 = !wow64;
        ASSERT_TRUE(StartsAsWow64("\"" + path + "\"", &childWow64)) << path;
        EXPECT_EQ(childWow64, wow64) << path << " started as a program of the other width";

        if (wow64) {
            // The 64-bit tool is elsewhere, and is not what the program gets.
            NoRedirection native;
            FileId real;
            ASSERT_TRUE(IdOf(path, &real));
            EXPECT_FALSE(real == own);
            EXPECT_EQ(PeMachine(path), IMAGE_FILE_MACHINE_AMD64);
        }
    }
}

// The folders the program computes or asks the shell for: alike for both
// widths (none of them is a "Program Files (x86)" or syswow64 one).
TEST(Win32Bitness, FoldersAreTheSameForBothWidths) {
    Win32SystemInfo sys;
    Win32Shell shell;
    char user[256] = {};
    DWORD length = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &length));
    struct Case {
        const char* what;
        std::string actual;
        std::string expectedUnderWine;
    };
    const std::vector<Case> cases = {
        {"X86Folder", X86Folder(sys), "C:\\x86"},
        {"virtual store", GetVirtualStoreDir(sys),
         std::string("C:\\Users\\") + user + "\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu"},
        {"AllUsersDesktop", shell.SpecialFolder(CommonFolder::Desktop), "C:\\users\\Public\\Desktop"},
        {"AllUsersStartMenu", shell.SpecialFolder(CommonFolder::StartMenu),
         "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
        {"AllUsersStartup", shell.SpecialFolder(CommonFolder::Startup),
         "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lower(c.actual).find("(x86)"), std::string::npos) << c.actual;
        EXPECT_EQ(Lower(c.actual).find("syswow64"), std::string::npos) << c.actual;
        if (UnderWine()) {
            EXPECT_EQ(Lower(c.actual), Lower(c.expectedUnderWine));
        }
    }
    // What does differ for a 32-bit program, and what the program therefore
    // does not use: the program-files folder.
    char programFiles[MAX_PATH + 1] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles)));
    if (IsWow64(GetCurrentProcess())) {
        EXPECT_NE(Lower(programFiles).find("(x86)"), std::string::npos) << programFiles;
    } else {
        EXPECT_EQ(Lower(programFiles).find("(x86)"), std::string::npos) << programFiles;
    }
}

// ---------------------------------------------------------------- sc.exe

constexpr const char* kServiceKey = "HKLM\\System\\CurrentControlSet\\Services\\ZedozivuService";

using Rig = test::Win32Rig;

// The machine's native reg.exe (the 64-bit one on 64-bit Windows, whatever
// the width of this program): the query a 64-bit administrator tool makes.
Output NativeRegQuery(Rig& rig, const std::string& value) {
    return RunNative("reg.exe query \"" + std::string(kServiceKey) + "\" /v " + value,
                     rig.area.Path("reg-" + value + ".txt"));
}

TEST(Win32Bitness, ServiceCreatedThroughScIsSeenByTheNativeRegistryTool) {
    Rig rig;
    Output before = NativeRegQuery(rig, "DisplayName");
    ASSERT_TRUE(before.started);
    if (before.exitCode == 0) GTEST_SKIP() << "a ZedozivuService is registered on this machine; left alone";
    // The query runs as a native program, not as one of this program's width.
    SYSTEM_INFO native = {};
    GetNativeSystemInfo(&native);
    if (native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
        EXPECT_FALSE(before.wow64);
    }

    ASSERT_TRUE(InstallService(rig.ports).AllStarted());
    const Output after = NativeRegQuery(rig, "DisplayName");
    if (after.exitCode != 0) {
        GTEST_SKIP() << "the service could not be created (administrator rights needed): " << after.text;
    }
    EXPECT_NE(after.text.find("Zedozivu Anti-Malware Service"), std::string::npos) << after.text;
    const Output image = NativeRegQuery(rig, "ImagePath");
    EXPECT_EQ(image.exitCode, 0u);
    // The wrapper by the path the (native) service manager reads: the system
    // folder's name, not SysWOW64, for either width.
    EXPECT_NE(Lower(image.text).find(Lower("\"" + GetSystemDir(rig.system) +
                                           "\\srvstart.exe\" ZedozivuService -c C:\\Windows\\ZedozivuService.ini")),
              std::string::npos)
        << image.text;

    const RemoveServiceResult removed = RemoveService(rig.ports);
    EXPECT_EQ(removed.outcome, RemoveServiceOutcome::Deleted) << "exit code " << removed.exitCode;
    EXPECT_NE(NativeRegQuery(rig, "DisplayName").exitCode, 0u);
}

}  // namespace
}  // namespace zd
