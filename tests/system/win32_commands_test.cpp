// The command runner, the service commands and the system locations on the
// machine's own system folder, cmd.exe and sc.exe (run under Wine).
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/win32/win32_foreground.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_scoped.h"
#include "platform/win32/win32_system.h"
#include "repair/repair.h"
#include "system/commands.h"
#include "system/locations.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"
#include "tests/fakes/win32_rig.h"

namespace zd {
namespace {

// This test program doubles as a child process:
//   <self> --zd-child <sleep ms> <exit code> <file to write or ->
// sleeps, writes "done" into the file and exits with the code, before any
// test runs;
//   <self> --zd-window <ms>
// shows a window, takes the activation and keeps answering its messages
// for that long: another program the user works in.
struct ChildMode {
    ChildMode() {
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        if (!argv) return;
        if (argc == 3 && std::wstring(argv[1]) == L"--zd-window") {
            const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(argv[2]));
            const HWND window = CreateWindowExA(0, "STATIC", "zd other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300,
                                                300, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
            SetForegroundWindow(window);
            MSG msg;
            while (GetTickCount64() < end) {
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
                Sleep(10);
            }
            ExitProcess(0);
        }
        if (argc == 5 && std::wstring(argv[1]) == L"--zd-child") {
            Sleep(static_cast<DWORD>(_wtoi(argv[2])));
            const UINT code = static_cast<UINT>(_wtoi(argv[3]));
            if (std::wstring(argv[4]) != L"-") {
                const OwnedHandle h(CreateFileW(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
                DWORD n = 0;
                WriteFile(h.Get(), "done", 4, &n, nullptr);
            }
            ExitProcess(code);
        }
        LocalFree(argv);
    }
} childMode;

std::string SelfPath() {
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string Lower(std::string s) {
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string TrimLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

using Rig = test::Win32Rig;

TEST(Win32Locations, SystemDirectoryOfTheMachine) {
    Win32SystemInfo sys;
    const std::string dir = GetSystemDir(sys);
    char expected[MAX_PATH + 1] = {};
    GetSystemDirectoryA(expected, MAX_PATH);
    EXPECT_EQ(dir, expected);
    EXPECT_EQ(dir.find(' '), std::string::npos);
    EXPECT_EQ(dir.find('\0'), std::string::npos);
    EXPECT_EQ(SystemDrive(sys), dir.substr(0, 2));
    EXPECT_EQ(X86Folder(sys), dir.substr(0, 2) + "\\x86");
    if (UnderWine()) {
        EXPECT_EQ(dir, "C:\\windows\\system32");
    }
}

TEST(Win32Locations, VirtualStoreIsInTheUsersOwnProfile) {
    Win32SystemInfo sys;
    char local[MAX_PATH + 1] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)));
    EXPECT_EQ(GetVirtualStoreDir(sys), std::string(local) + "\\VirtualStore\\Program Files\\Zedozivu");
    if (UnderWine()) {
        char name[256] = {};
        DWORD len = sizeof name;
        ASSERT_TRUE(GetUserNameA(name, &len));
        EXPECT_EQ(Lower(GetVirtualStoreDir(sys)),
                  Lower(std::string("C:\\users\\") + name + "\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu"));
    }
}

// On a standard machine (Wine's prefix is one) the paths read as the
// setup's fixed paths always did; they come from the machine's Windows
// folder and its Program Files setting, whatever this program's width.
TEST(Win32Locations, ConfigurationFileAndDefaultRootFromTheSystemsFolders) {
    Win32SystemInfo sys;
    char windows[MAX_PATH + 1] = {};
    ASSERT_GT(GetSystemWindowsDirectoryA(windows, MAX_PATH), 0u);
    EXPECT_EQ(ServiceConfigurationPath(sys), std::string(windows) + "\\ZedozivuService.ini");
    EXPECT_EQ(Lower(ServiceConfigurationPath(sys)), Lower("C:\\Windows\\ZedozivuService.ini"));
    // The 64-bit folder also for the 32-bit program on 64-bit Windows,
    // never "Program Files (x86)".
    EXPECT_EQ(DefaultInstallRoot(sys), "C:\\Program Files");
}

// The repair's start of its main program on this system: the program file
// is held (nobody may write, rename or delete it) until it has been started,
// and the test says which way the start took.
class Win32MainProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        folder = rig.area.Path("product");
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        program = folder + "\\Zedozivu +.exe";
        // A program of the system that ends at once.
        ASSERT_TRUE(CopyFileA((GetSystemDir(rig.system) + "\\hostname.exe").c_str(), program.c_str(), TRUE));
    }
    Rig rig;
    std::string folder;
    std::string program;
};

TEST_F(Win32MainProgramStart, HeldUntilStartedAndTheWayItTookIsSaid) {
    auto held = rig.processes.HoldProgramFile(program);
    EXPECT_FALSE(DeleteFileA(program.c_str()));
    EXPECT_FALSE(MoveFileA(program.c_str(), (folder + "\\moved.exe").c_str()));
    const OwnedHandle writer(CreateFileA(program.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer) << "the held program could be opened for writing";

    const MainProgramStart way = StartMainProgram(rig.ports, *held, folder);
    const char* name = way == MainProgramStart::AsDesktopUser ? "as the desktop's user (its shell started it)"
                                                              : "from the held file (no desktop shell took it)";
    std::printf("the main program started %s\n", name);
    RecordProperty("main_program_start", name);
    // Wine's desktop (its explorer) takes the start through its shell
    // automation objects, as Windows's does.
    if (UnderWine()) {
        EXPECT_EQ(way, MainProgramStart::AsDesktopUser);
    }
    held.reset();
    // Let go after the start: deletable once the started program has ended.
    bool deleted = false;
    for (int i = 0; i < 150 && !deleted; ++i) {
        deleted = DeleteFileA(program.c_str()) != FALSE;
        if (!deleted) Sleep(100);
    }
    EXPECT_TRUE(deleted) << "still held after the start";
}

TEST_F(Win32MainProgramStart, APathThatNoLongerLeadsToTheHeldFileStartsNothing) {
    auto held = rig.processes.HoldProgramFile(program);
    // Its folder moved away and another put in its place, with another
    // program at the name.
    const std::string away = rig.area.Path("product-away");
    if (!MoveFileA(folder.c_str(), away.c_str())) {
        GTEST_SKIP() << "this system refuses to move a folder while a file in it is open (error " << GetLastError()
                     << "), so the path cannot be made to lead elsewhere";
    }
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((GetSystemDir(rig.system) + "\\hostname.exe").c_str(), program.c_str(), TRUE));
    EXPECT_FALSE(rig.processes.StartAsDesktopUser(*held, folder, WindowStyle::Hidden));
    try {
        rig.processes.StartHeldProgram(*held, folder, WindowStyle::Hidden);
        ADD_FAILURE() << "started through a path that leads to another file";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("is no longer the file the setup wrote"), std::string::npos) << e.what();
    }
}

// Where no desktop shell takes the start: by the path, after the check.
TEST_F(Win32MainProgramStart, TheHeldStartRunsTheHeldFile) {
    auto held = rig.processes.HoldProgramFile(program);
    rig.processes.StartHeldProgram(*held, folder, WindowStyle::Hidden);
}

TEST_F(Win32MainProgramStart, ALinkOrASecondNameIsNotHeld) {
    const std::string second = rig.area.Path("second.exe");
    if (!CreateHardLinkA(second.c_str(), program.c_str(), nullptr)) GTEST_SKIP() << "no hard links here";
    EXPECT_THROW(rig.processes.HoldProgramFile(program), Error);
}

TEST(Win32RunThroughCmdAndWait, RunsTheCommandAndWaitsForIt) {
    Rig rig;
    const std::string file = rig.area.Path("made by cmd.txt");
    EXPECT_TRUE(RunThroughCmdAndWait(rig.ports, " echo made> \"" + file + "\"").started);
    // Already written: the call waited for the interpreter.
    EXPECT_EQ(TrimLineEnd(rig.area.ReadFile(file)), "made");
}

TEST(Win32RunThroughCmdAndWait, WorksInTheSystemFolder) {
    Rig rig;
    const std::string file = rig.area.Path("cwd.txt");
    ASSERT_TRUE(RunThroughCmdAndWait(rig.ports, " cd> \"" + file + "\"").started);
    EXPECT_EQ(Lower(TrimLineEnd(rig.area.ReadFile(file))), Lower(GetSystemDir(rig.system)));
}

TEST(Win32RunThroughCmdAndWait, ExitStatusComesBackThroughTheInterpreter) {
    Rig rig;
    ShellExecuteResult run = RunThroughCmdAndWait(rig.ports, " exit 7");
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.waited);
    EXPECT_EQ(run.exitCode, 7u);
    // A program's exit code passes through "/d /c".
    run = RunThroughCmdAndWait(rig.ports, " \"\"" + SelfPath() + "\" --zd-child 0 1060 -\"");
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1060u);
}

TEST(Win32Processes, ShellExecuteOfAMissingProgramIsNotStarted) {
    ForegroundHandOff handOff;
    Win32Processes processes(handOff);
    const ShellExecuteResult run =
        processes.ShellExecuteAndWait("C:\\no such folder\\nothing.exe", "", WindowStyle::Hidden, "");
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.waited);
}

TEST(Win32Processes, StartOfAMissingProgramThrowsFileNotFound) {
    ForegroundHandOff handOff;
    Win32Processes processes(handOff);
    try {
        processes.Start("\"C:\\no such folder\\nothing.exe\" /x", WindowStyle::Hidden, "");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.Description(), "File not found");
    }
}

TEST(Win32ShellAndWait, ReturnsOnlyAfterTheProcessEnded) {
    Rig rig;
    const std::string file = rig.area.Path("child.txt");
    const ULONGLONG before = GetTickCount64();
    StartAndWait(rig.ports, "\"" + SelfPath() + "\" --zd-child 700 0 \"" + file + "\"", WindowStyle::Hidden);
    EXPECT_GE(GetTickCount64() - before, 600u);
    EXPECT_EQ(rig.area.ReadFile(file), "done");
}

TEST(Win32ShellAndWait, ProcessThatEndsAtOnceReturnsAtOnce) {
    Rig rig;
    const ULONGLONG before = GetTickCount64();
    StartAndWait(rig.ports, "\"" + SelfPath() + "\" --zd-child 0 0 -", WindowStyle::Hidden);
    EXPECT_LT(GetTickCount64() - before, 5000u);
}

// Every wait for a started program answers the messages other threads send
// to this thread's windows meanwhile: a sender is not hung until the
// program ends.
struct SentDuringWait {
    HWND window = nullptr;
    std::atomic<bool> answered{false};
    std::atomic<ULONGLONG> answeredAt{0};
    std::thread sender;
    SentDuringWait() {
        window = CreateWindowExA(0, "STATIC", "probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        sender = std::thread([this] {
            Sleep(200);
            DWORD_PTR result = 0;
            if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result)) {
                answeredAt = GetTickCount64();
                answered = true;
            }
        });
    }
    ~SentDuringWait() {
        if (sender.joinable()) sender.join();
        DestroyWindow(window);
    }
};

// Both waits, StartAndWait's and RunThroughCmdAndWait's, answer a
// message sent to the program's window while the child still runs.
struct WaitCase {
    const char* name;
    void (*run)(Ports& ports, const std::string& child);
};

class Win32Waits : public testing::TestWithParam<WaitCase> {};

TEST_P(Win32Waits, AnswerSentMessages) {
    Rig rig;
    SentDuringWait probe;
    ASSERT_NE(probe.window, nullptr);
    GetParam().run(rig.ports, "\"" + SelfPath() + "\" --zd-child 1500 0 -");
    const ULONGLONG ended = GetTickCount64();
    probe.sender.join();
    EXPECT_TRUE(probe.answered);
    EXPECT_LT(probe.answeredAt.load(), ended - 500);
}

INSTANTIATE_TEST_SUITE_P(
    Both, Win32Waits,
    testing::Values(
        WaitCase{"StartAndWait",
                 [](Ports& ports, const std::string& child) { StartAndWait(ports, child, WindowStyle::Hidden); }},
        WaitCase{"RunThroughCmdAndWait",
                 [](Ports& ports, const std::string& child) {
                     EXPECT_TRUE(RunThroughCmdAndWait(ports, " \"" + child + "\"").started);
                 }}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// The started program keeps its process: its identifier is the one the
// system gave, and the wait concerns that very process.
TEST(Win32Processes, StartKeepsTheProcessForTheWaitAndTakesAWorkingFolder) {
    Rig rig;
    const std::string file = "cwd-child.txt";
    auto program = rig.processes.Start("\"" + SelfPath() + "\" --zd-child 300 0 \"" + file + "\"", WindowStyle::Hidden,
                                       rig.area.Folder());
    ASSERT_TRUE(program);
    EXPECT_NE(program->ProcessId(), 0u);
    program->Wait();
    // The relative name landed in the working folder given.
    EXPECT_EQ(rig.area.ReadFile(rig.area.Path(file)), "done");
}

// A wait brings nothing forward by itself: only a program started with a
// window of its own, while this program was in front, leaves a restore for
// the next message box.
TEST(Win32Foreground, OnlyAShownProgramStartedInFrontLeavesARestore) {
    Rig rig;
    const std::string child = "\"" + SelfPath() + "\" --zd-child 0 0 -";

    // A hidden start, waited for, and the interpreter started hidden.
    rig.processes.Start(child, WindowStyle::Hidden, "")->Wait();
    EXPECT_FALSE(rig.foreground.PendingRestore());
    EXPECT_TRUE(rig.processes.ShellExecuteAndWait(SelfPath(), "--zd-child 0 0 -", WindowStyle::Hidden, "").started);
    EXPECT_FALSE(rig.foreground.PendingRestore());

    // A window of this program in front: a shown program leaves a restore,
    // which the next message box takes at once, as the window is in front.
    const HWND window = CreateWindowExA(0, "STATIC", "zd foreground test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                        200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(window);
    SetForegroundWindow(window);
    if (!ThisProgramIsInFront()) {
        DestroyWindow(window);
        GTEST_SKIP() << "this session gives the test program's window no activation";
    }
    rig.processes.Start(child, WindowStyle::Normal, "")->Wait();
    EXPECT_TRUE(rig.foreground.PendingRestore());
    SetForegroundWindow(window);
    const ULONGLONG before = GetTickCount64();
    RestoreForegroundBeforeMessage(rig.foreground);
    EXPECT_LT(GetTickCount64() - before, 500u);
    EXPECT_FALSE(rig.foreground.PendingRestore());
    EXPECT_TRUE(rig.processes.ShellExecuteAndWait(SelfPath(), "--zd-child 0 0 -", WindowStyle::Normal, "").started);
    EXPECT_TRUE(rig.foreground.PendingRestore());
    DestroyWindow(window);

    // Started while the activation is nobody's (the window has gone, as a
    // command's console window goes before the next command): the next
    // message box must still take the keyboard.
    if (!ThisProgramIsInFront() && NoOtherProgramIsInFront(rig.foreground)) {
        rig.processes.Start(child, WindowStyle::Normal, "")->Wait();
        EXPECT_TRUE(rig.foreground.PendingRestore());
    }
}

// Started while the user works in another program: that program keeps the
// activation, before and after the next message box.
TEST(Win32Foreground, AProgramStartedWhileAnotherIsInFrontLeavesNoRestore) {
    Rig rig;
    const auto other = rig.processes.Start("\"" + SelfPath() + "\" --zd-window 15000", WindowStyle::Normal, "");
    const ULONGLONG give = GetTickCount64() + 5000;
    while (!AnotherProgramIsInFront() && GetTickCount64() < give) Sleep(50);
    if (!AnotherProgramIsInFront()) {
        TerminateProcess(OwnedHandle(OpenProcess(PROCESS_TERMINATE, FALSE, other->ProcessId())).Get(), 0);
        GTEST_SKIP() << "the other program's window did not take the activation in this session";
    }
    rig.processes.Start("\"" + SelfPath() + "\" --zd-child 0 0 -", WindowStyle::Normal, "")->Wait();
    EXPECT_FALSE(rig.foreground.PendingRestore());
    // Nothing is taken: whatever has the activation now (the system may
    // move it while programs start and end), it is no window of this one.
    RestoreForegroundBeforeMessage(rig.foreground);
    DWORD frontProcess = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &frontProcess);
    EXPECT_NE(frontProcess, GetCurrentProcessId());
    TerminateProcess(OwnedHandle(OpenProcess(PROCESS_TERMINATE, FALSE, other->ProcessId())).Get(), 0);
    other->Wait();
}

TEST(Win32ShellAndWait, KillCommandRunsTheRealTool) {
    Rig rig;
    // No such process: the tool finds nothing and the call returns.
    EXPECT_NO_THROW(StartAndWait(rig.ports, KillCommand(rig.system, "Zedozivu +.exe"), WindowStyle::Hidden));
}

// ---------------------------------------------------------------- sc.exe

constexpr const char* kServiceKey = "System\\CurrentControlSet\\Services\\ZedozivuService";

bool ServiceKeyExists() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string ReadString(const char* value) {
    char buf[1024] = {};
    DWORD size = sizeof buf - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kServiceKey, value, RRF_RT_REG_SZ, nullptr, buf,
                     &size) != ERROR_SUCCESS) {
        return "<missing>";
    }
    return buf;
}

DWORD ReadDword(const char* value) {
    DWORD v = 0xFFFFFFFF;
    DWORD size = sizeof v;
    RegGetValueA(HKEY_LOCAL_MACHINE, kServiceKey, value, RRF_RT_REG_DWORD, nullptr, &v, &size);
    return v;
}

TEST(Win32Service, InstallThenRemoveWithTheSystemsServiceTool) {
    if (ServiceKeyExists()) GTEST_SKIP() << "a ZedozivuService is registered on this machine; left alone";
    Rig rig;
    const ServiceRegistration first = InstallService(rig.ports);
    ASSERT_TRUE(first.AllStarted());
    if (!ServiceKeyExists()) GTEST_SKIP() << "the service could not be created (administrator rights needed)";
    EXPECT_TRUE(first.ok) << ServiceStepName(first.failedStep) << " " << ServiceToolAnswer(first.failedRun);
    EXPECT_EQ(ReadString("DisplayName"), "Zedozivu Anti-Malware Service");
    // No wrapper is placed on this machine: the entry names the system
    // folder's, quoted.
    EXPECT_EQ(ReadString("ImagePath"),
              "\"" + GetSystemDir(rig.system) + "\\srvstart.exe\" ZedozivuService -c " + ServiceConfigurationPath(rig.system));
    EXPECT_EQ(ReadDword("Start"), 2u);  // automatic
    if (!UnderWine()) {
        // Wine's sc.exe has no "description" command.
        EXPECT_EQ(ReadString("Description"),
                  "Protects your computer from threats. Executes vital functions that are critical for Zedozivu "
                  "Anti-Malware Suite to work.");
    }
    // Registering again: Windows's tool answers that the service exists,
    // and the entry is set again with the config command; Wine's tool
    // answers 1 to every failure and has no config command, which is said.
    const ServiceRegistration again = InstallService(rig.ports);
    if (UnderWine()) {
        EXPECT_FALSE(again.ok);
        EXPECT_EQ(again.failedStep, ServiceStep::Create);
        EXPECT_EQ(again.failedRun.exitCode, 1u);
    } else {
        EXPECT_TRUE(again.ok) << ServiceStepName(again.failedStep) << " " << ServiceToolAnswer(again.failedRun);
    }

    RemoveServiceResult removed = RemoveService(rig.ports);
    EXPECT_EQ(removed.outcome, RemoveServiceOutcome::Deleted) << "exit code " << removed.exitCode;
    EXPECT_FALSE(ServiceKeyExists());

    removed = RemoveService(rig.ports);
    EXPECT_TRUE(removed.Started());
    // Windows reports 1060; Wine's tool exits with 1 on every failure.
    EXPECT_TRUE(removed.outcome == RemoveServiceOutcome::NotInstalled ||
                (UnderWine() && removed.outcome == RemoveServiceOutcome::Failed))
        << "exit code " << removed.exitCode;
    EXPECT_EQ(rig.clock.sleeps, (UnderWine() ? std::vector<std::uint32_t>{591} : std::vector<std::uint32_t>{591, 591}));
}

// A folder of the PATH that holds a program named like the wrapper is never
// what the entry names: neither found by the setup nor left to the service
// manager's search. A wrapper in the Windows folder is named by its path.
TEST(Win32Service, EntryNamesTheWrapperByItsPathNeverThroughThePath) {
    if (ServiceKeyExists()) GTEST_SKIP() << "a ZedozivuService is registered on this machine; left alone";
    Rig rig;
    const std::string userFolder = rig.area.Path("userpath");
    ASSERT_TRUE(CreateDirectoryA(userFolder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(SelfPath().c_str(), (userFolder + "\\srvstart.exe").c_str(), FALSE));
    char oldPath[32767] = {};
    const DWORD oldLength = GetEnvironmentVariableA("PATH", oldPath, sizeof oldPath);
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", (userFolder + ";" + oldPath).c_str()));
    struct RestorePath {
        const char* old;
        DWORD length;
        ~RestorePath() { SetEnvironmentVariableA("PATH", length ? old : nullptr); }
    } restore{oldPath, oldLength};

    // The wrapper is in neither system place here (Wine has none).
    const std::string systemWrapper = GetSystemDir(rig.system) + "\\srvstart.exe";
    const std::string windowsWrapper = rig.system.WindowsDirectory() + "\\srvstart.exe";
    if (GetFileAttributesA(systemWrapper.c_str()) != INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesA(windowsWrapper.c_str()) != INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "a srvstart.exe is placed on this machine; left alone";
    }
    EXPECT_EQ(ServiceWrapperPath(rig.system, rig.area.Fs()), systemWrapper);

    ASSERT_TRUE(InstallService(rig.ports).AllStarted());
    if (!ServiceKeyExists()) GTEST_SKIP() << "the service could not be created (administrator rights needed)";
    const std::string image = ReadString("ImagePath");
    EXPECT_EQ(image, "\"" + systemWrapper + "\" ZedozivuService -c " + ServiceConfigurationPath(rig.system));
    EXPECT_EQ(Lower(image).find(Lower(userFolder)), std::string::npos) << image;
    EXPECT_EQ(RemoveService(rig.ports).outcome, RemoveServiceOutcome::Deleted);

    // A wrapper placed in the Windows folder is the one named.
    ASSERT_TRUE(CopyFileA(SelfPath().c_str(), windowsWrapper.c_str(), TRUE));
    struct RemoveWrapper {
        std::string path;
        ~RemoveWrapper() { DeleteFileA(path.c_str()); }
    } removeWrapper{windowsWrapper};
    EXPECT_EQ(ServiceWrapperPath(rig.system, rig.area.Fs()), windowsWrapper);
    ASSERT_TRUE(InstallService(rig.ports).ok);
    EXPECT_EQ(ReadString("ImagePath"), "\"" + windowsWrapper + "\" ZedozivuService -c " + ServiceConfigurationPath(rig.system));
    EXPECT_EQ(RemoveService(rig.ports).outcome, RemoveServiceOutcome::Deleted);
}

TEST(Win32Locations, WindowsFolderAndNoSysnativeForAProgramAsWideAsTheSystem) {
    Win32SystemInfo sys;
    char windows[MAX_PATH + 1] = {};
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_EQ(sys.WindowsDirectory(), windows);
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    if (wow64) {
        EXPECT_EQ(sys.NativeSystemFolderSeen(), std::string(windows) + "\\Sysnative");
    } else {
        EXPECT_EQ(sys.NativeSystemFolderSeen(), "");
    }
}

}  // namespace
}  // namespace zd
