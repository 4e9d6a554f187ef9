// Fakes of the ports for tests, tools and benchmarks. Each fake can append
// what it is asked to a shared event log, so tests can check the order of
// work across ports.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace zd::test {

using EventLog = std::vector<std::string>;

// Message boxes answered from a script; busy pointer and yields counted.
class FakeUi : public UserInterface {
public:
    struct Message {
        std::string text, title;
        MessageIcon icon;
        MessageButtons buttons;
    };
    explicit FakeUi(EventLog* log = nullptr) : log_(log) {}

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override;
    void SetBusyPointer(bool busy) override;
    void LetWindowsUpdate() override;

    // Answers for the next Yes/No questions, in order; Yes when the script
    // has run out.
    std::deque<MessageAnswer> answers;
    // Runs for every message box, before it returns (to change the world
    // while the user "reads" it).
    std::function<void(const Message&)> onMessage;
    // Runs for every yield.
    std::function<void()> onLetWindowsUpdate;

    std::vector<Message> messages;
    bool busy = false;
    std::vector<bool> pointerChanges;
    long long yields = 0;

private:
    EventLog* log_;
};

class FakeClock;

// Records starts and waits; programs can be made to fail to start.
class FakeProcesses : public Processes {
public:
    struct ShellExec {
        std::string program, parameters, workingFolder;
        WindowStyle show;
    };
    struct Started {
        std::string commandLine;
        WindowStyle style;
        std::string workingFolder;
        std::vector<EnvironmentVariable> environment;  // StartWithEnvironment's variables
    };
    explicit FakeProcesses(EventLog* log = nullptr) : log_(log) {}

    std::unique_ptr<StartedProgram> Start(const std::string& commandLine, WindowStyle style,
                                          const std::string& workingFolder) override;
    std::unique_ptr<StartedProgram> StartWithEnvironment(const std::string& commandLine, WindowStyle style,
                                                         const std::string& workingFolder,
                                                         const std::vector<EnvironmentVariable>& variables) override;
    ShellExecuteResult ShellExecuteAndWait(const std::string& program, const std::string& parameters,
                                           WindowStyle show, const std::string& workingFolder) override;
    std::unique_ptr<HeldProgramFile> HoldProgramFile(const std::string& path) override;
    bool StartAsDesktopUser(const HeldProgramFile& program, const std::string& workingFolder,
                            WindowStyle style) override;
    void StartHeldProgram(const HeldProgramFile& program, const std::string& workingFolder,
                          WindowStyle style) override;

    std::vector<Started> started;
    std::vector<ShellExec> shellExecs;
    // The identifiers of the started programs waited for, in order.
    std::vector<std::uint32_t> waitedFor;

    // The desktop's shell takes a start as the user (StartAsDesktopUser).
    bool desktopShell = true;
    // HoldProgramFile throws; StartHeldProgram throws (the path leads to
    // another file, or the start fails).
    bool failHold = false;
    bool failHeldStart = false;
    // Program files held now, by path.
    std::vector<std::string> held;
    bool failStart = false;             // Start throws zd::Error
    // When set, Start throws for the command lines it answers true for.
    std::function<bool(const std::string& commandLine)> failStartOf;
    std::string failStartDescription = "File not found";
    std::uint32_t startPid = 4242;      // the started program's identifier
    bool failShellExecute = false;      // ShellExecuteAndWait reports not started
    std::uint32_t exitCode = 0;         // exit code of shell-executed programs
    // When set, decides per parameter text whether the start succeeds and
    // with which exit code.
    std::function<ShellExecuteResult(const std::string& program, const std::string& parameters)> shellExecResult;

    // With a clock, a waited program runs for runMs(its command line, or
    // its parameters for ShellExecuteAndWait) of that clock's time, and every
    // start and end is stamped in runs.
    FakeClock* clock = nullptr;
    std::function<std::uint32_t(const std::string& command)> runMs;
    struct Run {
        std::string command;
        std::int64_t startMs = 0;
        std::int64_t endMs = -1;  // -1: not waited for
    };
    std::vector<Run> runs;

private:
    EventLog* log_;
};

// Special folders mapped to fixed paths; a link file's bytes are a small
// text (target, description, working directory, window style, a line each),
// and each shortcut asked for is recorded.
class FakeShell : public Shell {
public:
    FakeShell(std::map<std::string, std::string> folders, EventLog* log = nullptr)
        : folders_(std::move(folders)), log_(log) {}

    // Looks the folder up by its name ("AllUsersDesktop").
    std::string SpecialFolder(CommonFolder folder) override;
    std::string LinkFileBytes(const ShortcutSpec& shortcut) override;

    std::vector<ShortcutSpec> saved;
    bool failLookup = false;

private:
    std::map<std::string, std::string> folders_;
    EventLog* log_;
};

class FakeSystemInfo : public SystemInfo {
public:
    std::string SystemDirectory() override { return systemDirectory; }
    std::optional<std::string> UserName() override {
        return userNameKnown ? std::optional<std::string>(userName) : std::nullopt;
    }
    std::string SetupSourceFolder() override { return sourceFolder; }
    std::string WindowsDirectory() override { return windowsDirectory; }
    std::string NativeSystemFolderSeen() override { return nativeSystemFolderSeen; }
    std::optional<std::string> LocalAppDataFolder() override { return localAppData; }
    std::string ProgramFilesFolder() override { return programFiles; }
    DistributionPins PinnedDigests() override { return pins; }

    std::string systemDirectory = "C:\\WINDOWS\\system32";
    std::string windowsDirectory = "C:\\WINDOWS";
    std::string nativeSystemFolderSeen;  // empty: a program as wide as the system
    std::optional<std::string> localAppData = "C:\\Users\\Tester\\AppData\\Local";
    std::string programFiles = "C:\\Program Files";
    DistributionPins pins;  // none: a developer build
    std::string userName = "Tester";
    bool userNameKnown = true;  // false: the system reports no name
    std::string sourceFolder = "D:\\dist";
};

// A virtual clock: Sleep advances it. SecondOfMinute is derived from the
// virtual time and a start second.
class FakeClock : public Clock {
public:
    explicit FakeClock(int startSecond = 0, EventLog* log = nullptr) : startMs_(startSecond * 1000LL), log_(log) {}

    int SecondOfMinute() override;
    std::int64_t MonotonicMs() override { return nowMs; }
    void Sleep(std::uint32_t ms) override;

    std::int64_t nowMs = 0;
    std::vector<std::uint32_t> sleeps;
    // Runs after every Sleep (to delay a poll: advance nowMs further).
    std::function<void(FakeClock&)> afterSleep;

private:
    std::int64_t startMs_;
    EventLog* log_;
};

}  // namespace zd::test
