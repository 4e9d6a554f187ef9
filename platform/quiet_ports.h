// The ports of the programs that run the core without a window: the package
// tool, the benchmark and the fuzzer. They hand the core the whole Ports, as
// the setup program does, over a file system of their own: no message is
// shown; a yield costs what the program's costs when no message waits (a
// count, and a look at the clock every 64 K yields); the clock is the
// machine's; the shell, the processes and the system information refuse,
// as nothing these programs call asks for them.
#pragma once

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/error.h"
#include "platform/ports.h"

namespace zd {

class QuietUi : public UserInterface {
public:
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon, MessageButtons) override {
        return MessageAnswer::Ok;
    }
    void SetBusyPointer(bool) override {}
    void LetWindowsUpdate() override { LetWindowsUpdateMany(1); }
    void LetWindowsUpdateMany(std::uint32_t count) override {
        const auto before = yields_;
        yields_ += count;
        if ((before >> 16) != (yields_ >> 16)) lastLook_ = std::chrono::steady_clock::now();
    }
    unsigned long long Yields() const { return yields_; }

private:
    unsigned long long yields_ = 0;
    std::chrono::steady_clock::time_point lastLook_;
};

class QuietClock : public Clock {
public:
    int SecondOfMinute() override {
        const std::time_t now = std::time(nullptr);
        return static_cast<int>(now % 60);
    }
    std::int64_t MonotonicMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// No shell: asking for a folder or saving a link fails.
class NoShell : public Shell {
public:
    std::string SpecialFolder(CommonFolder) override { throw Error("This program has no shell."); }
    std::string LinkFileBytes(const ShortcutSpec&) override { throw Error("This program has no shell."); }
};

// No processes: nothing is started.
class NoProcesses : public Processes {
public:
    std::unique_ptr<StartedProgram> Start(const std::string&, WindowStyle, const std::string&) override {
        throw Error("This program starts no other program.");
    }
    std::unique_ptr<StartedProgram> StartWithEnvironment(const std::string&, WindowStyle, const std::string&,
                                                         const std::vector<EnvironmentVariable>&) override {
        throw Error("This program starts no other program.");
    }
    ShellExecuteResult ShellExecuteAndWait(const std::string&, const std::string&, WindowStyle,
                                           const std::string&) override {
        return {};
    }
    std::unique_ptr<HeldProgramFile> HoldProgramFile(const std::string&) override {
        throw Error("This program starts no other program.");
    }
    bool StartAsDesktopUser(const HeldProgramFile&, const std::string&, WindowStyle) override { return false; }
    void StartHeldProgram(const HeldProgramFile&, const std::string&, WindowStyle) override {
        throw Error("This program starts no other program.");
    }
};

// No system information: no system directory, user or source folder.
class NoSystemInfo : public SystemInfo {
public:
    std::string SystemDirectory() override { return {}; }
    std::optional<std::string> UserName() override { return std::nullopt; }
    std::string SetupSourceFolder() override { return {}; }
};

// The whole Ports over a file system: `ports` is what the core is handed.
class QuietPorts {
    NoShell shell_;
    NoProcesses processes_;
    NoSystemInfo system_;

public:
    explicit QuietPorts(FileSystem& fs) : ports{fs, shell_, processes_, system_, ui, clock} {}
    QuietPorts(const QuietPorts&) = delete;
    QuietPorts& operator=(const QuietPorts&) = delete;

    QuietUi ui;
    QuietClock clock;
    Ports ports;
};

}  // namespace zd
