/*
 * In-memory fakes for message boxes, processes, the shell and the clock. Calls are recorded in
 * lists and, where a log was given, as text entries whose order a test can check; results come
 * from fields and callbacks the test sets beforehand. The started-program and held-file objects
 * keep a reference to their FakeProcesses and write back into it when waited on or destroyed, so
 * it must outlive them. Time passes only by adding to the clock's nowMs.
 */
#include "tests/fakes/fakes.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"

namespace zd::test {
namespace {
// A null log is allowed and drops the entry.
void Log(EventLog* log, std::string entry) {
    if (log) log->push_back(std::move(entry));
}
}  // namespace

MessageAnswer FakeUi::ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                                  MessageButtons buttons) {
    messages.push_back({text, title, icon, buttons});
    Log(log_, "message: " + title + ": " + text);
    // Runs after the message is recorded but before an answer is taken, so the callback can still
    // queue the answer to this very message.
    if (onMessage) onMessage(messages.back());
    // An Ok box leaves the queue alone: with one answer queued, an Ok box followed by a question
    // gives that answer to the question.
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return MessageAnswer::Yes;
    const MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
}

void FakeUi::SetBusyPointer(bool b) {
    busy = b;
    pointerChanges.push_back(b);
    Log(log_, b ? "pointer: busy" : "pointer: default");
}

void FakeUi::LetWindowsUpdate() {
    ++yields;
    if (onLetWindowsUpdate) onLetWindowsUpdate();
}

namespace {

// Lets a waited program run on the processes' clock; stamps its end.
void RunOnClock(FakeProcesses& processes, std::size_t run) {
    if (!processes.clock || run >= processes.runs.size()) return;
    FakeProcesses::Run& r = processes.runs[run];
    // With the clock at 1000 and runMs returning 250, the run ends at 1250; without runMs it ends
    // at the current time.
    if (processes.runMs) processes.clock->nowMs += processes.runMs(r.command);
    r.endMs = processes.clock->nowMs;
}

class FakeStartedProgram : public StartedProgram {
public:
    FakeStartedProgram(std::uint32_t id, FakeProcesses& processes, std::size_t run, EventLog* log)
        : id_(id), processes_(processes), run_(run), log_(log) {}
    std::uint32_t ProcessId() const override { return id_; }
    // Each call counts: a second wait adds the id again, advances the clock again and overwrites
    // the run's end.
    void Wait() override {
        Log(log_, "wait: " + std::to_string(id_));
        processes_.waitedFor.push_back(id_);
        RunOnClock(processes_, run_);
    }

private:
    std::uint32_t id_;
    FakeProcesses& processes_;
    std::size_t run_;
    EventLog* log_;
};

}  // namespace

std::unique_ptr<StartedProgram> FakeProcesses::Start(const std::string& commandLine, WindowStyle style,
                                                     const std::string& workingFolder) {
    Log(log_, "start: " + commandLine);
    // Thrown after logging but before recording, so a failed start shows in the log and not in
    // started.
    if (failStart || (failStartOf && failStartOf(commandLine))) throw Error(failStartDescription);
    started.push_back({commandLine, style, workingFolder, {}});
    // Taken before the push, so it is the new run's index; without a clock nothing is pushed and
    // RunOnClock's bounds check covers it.
    const std::size_t run = runs.size();
    if (clock) runs.push_back({commandLine, clock->nowMs});
    return std::make_unique<FakeStartedProgram>(startPid, *this, run, log_);
}

std::unique_ptr<StartedProgram> FakeProcesses::StartWithEnvironment(const std::string& commandLine, WindowStyle style,
                                                                    const std::string& workingFolder,
                                                                    const std::vector<EnvironmentVariable>& variables) {
    auto program = Start(commandLine, style, workingFolder);
    // Start has just appended this program's entry; had it thrown, this line would not run and no
    // earlier entry would change.
    started.back().environment = variables;
    return program;
}

namespace {

class FakeHeldProgramFile : public HeldProgramFile {
public:
    FakeHeldProgramFile(std::string path, FakeProcesses& processes, EventLog* log)
        : path_(std::move(path)), processes_(processes), log_(log) {
        processes_.held.push_back(path_);
    }
    ~FakeHeldProgramFile() override {
        Log(log_, "let go: " + path_);
        auto& held = processes_.held;
        // Removes one entry, so a path held twice stays listed until both holders are gone. The
        // entry must still be there, as erase needs a valid iterator.
        held.erase(std::find(held.begin(), held.end(), path_));
    }
    const std::string& Path() const override { return path_; }

private:
    std::string path_;
    FakeProcesses& processes_;
    EventLog* log_;
};

}  // namespace

std::unique_ptr<HeldProgramFile> FakeProcesses::HoldProgramFile(const std::string& path) {
    Log(log_, "hold: " + path);
    // No holder exists yet, so no "let go" entry follows a failed hold.
    if (failHold) throw Error("Permission denied");
    return std::make_unique<FakeHeldProgramFile>(path, *this, log_);
}

bool FakeProcesses::StartAsDesktopUser(const HeldProgramFile& program, const std::string& workingFolder,
                                       WindowStyle style) {
    Log(log_, std::string("start as the desktop's user: ") + (desktopShell ? "" : "(refused) ") + program.Path());
    // Refusal is a return value, not an exception, and leaves started unchanged.
    if (!desktopShell) return false;
    started.push_back({program.Path(), style, workingFolder, {}});
    return true;
}

void FakeProcesses::StartHeldProgram(const HeldProgramFile& program, const std::string& workingFolder,
                                     WindowStyle style) {
    Log(log_, "start held: " + program.Path());
    if (failHeldStart) throw Error(failStartDescription);
    started.push_back({program.Path(), style, workingFolder, {}});
}

ShellExecuteResult FakeProcesses::ShellExecuteAndWait(const std::string& program, const std::string& parameters,
                                                      WindowStyle show, const std::string& workingFolder) {
    Log(log_, "shellexec: " + program + " " + parameters);
    shellExecs.push_back({program, parameters, workingFolder, show});
    ShellExecuteResult result{true, true, exitCode};
    // The callback takes precedence over failShellExecute.
    if (shellExecResult) {
        result = shellExecResult(program, parameters);
    } else if (failShellExecute) {
        result = {};
    }
    if (clock && result.started) {
        // The run is stored under its parameters, without the program, and that is what runMs
        // receives.
        runs.push_back({parameters, clock->nowMs});
        if (result.waited) RunOnClock(*this, runs.size() - 1);
    }
    return result;
}

std::string FakeShell::SpecialFolder(CommonFolder folder) {
    const std::string name = CommonFolderName(folder);
    Log(log_, "folder: " + name);
    if (failLookup) throw Error("Cannot find the special folder " + name);
    const auto it = folders_.find(name);
    if (it == folders_.end()) throw Error("Unknown special folder " + name);
    return it->second;
}

std::string FakeShell::LinkFileBytes(const ShortcutSpec& shortcut) {
    Log(log_, "save: " + shortcut.linkPath);
    saved.push_back(shortcut);
    // The link's own path is not part of the bytes: shortcuts differing only there give equal
    // content.
    return shortcut.target + "\n" + shortcut.description + "\n" + shortcut.workingDirectory + "\n" +
           std::to_string(static_cast<int>(shortcut.windowStyle)) + "\n";
}

int FakeClock::SecondOfMinute() {
    // With startMs_ 59000 and nowMs 2500, 61500 ms is second 61, giving 1.
    return static_cast<int>(((startMs_ + nowMs) / 1000) % 60);
}

void FakeClock::Sleep(std::uint32_t ms) {
    sleeps.push_back(ms);
    nowMs += ms;
    Log(log_, "sleep: " + std::to_string(ms));
    // Called once the time has moved, so the callback sees the clock after the sleep.
    if (afterSleep) afterSleep(*this);
}

}  // namespace zd::test
