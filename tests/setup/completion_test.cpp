#include "setup/completion.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/forwarding_filesystem.h"
#include "tests/fakes/job_world.h"

namespace zd {
namespace {

using test::EventLog;
using test::InOrder;

// ---------------------------------------------------------------- PauseSeconds

struct PauseRig {
    EventLog log;
    test::TempArea area;
    test::FakeShell shell{{}};
    test::FakeUi ui;
    test::FakeProcesses processes;
    test::FakeSystemInfo system;
    test::FakeClock clock;
    Ports ports{area.Fs(), shell, processes, system, ui, clock};

    // The clock shows `second` and `offsetMs` into it.
    PauseRig(int second, int offsetMs) : clock(second, &log) {
        clock.nowMs = offsetMs;
        ui.onLetWindowsUpdate = [this] { log.push_back("yield"); };
    }
    std::int64_t Elapsed(int offsetMs) const { return clock.nowMs - offsetMs; }
};

struct PauseCase {
    int second;
    int offsetMs;
    int n;
    std::int64_t expectedMs;  // time from the read to the end of the pause
};

class PauseSecondsEnds : public testing::TestWithParam<PauseCase> {};

TEST_P(PauseSecondsEnds, AtTheFirstPollInTheTargetSecond) {
    const PauseCase c = GetParam();
    PauseRig rig(c.second, c.offsetMs);
    PauseSeconds(rig.ports, static_cast<std::int16_t>(c.n));
    const std::int64_t elapsed = rig.Elapsed(c.offsetMs);
    EXPECT_EQ(elapsed, c.expectedMs);
    EXPECT_EQ(rig.clock.SecondOfMinute(), (c.second + c.n) % 60);
    // Between n - 1 and n seconds, plus at most one polling interval.
    EXPECT_GE(elapsed, (c.n - 1) * 1000LL);
    EXPECT_LE(elapsed, c.n * 1000LL + 100);
    // Every poll yields, then sleeps 100 ms.
    ASSERT_FALSE(rig.clock.sleeps.empty());
    for (const auto ms : rig.clock.sleeps) EXPECT_EQ(ms, 100u);
    EXPECT_EQ(rig.ui.yields, static_cast<long long>(rig.clock.sleeps.size()));
    EXPECT_EQ(rig.log.front(), "yield");
    EXPECT_EQ(rig.log.back(), "sleep: 100");
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseSecondsEnds,
                         testing::Values(PauseCase{58, 0, 3, 3000},    // ends when the clock shows second 1
                                         PauseCase{58, 500, 3, 2500},  // read late in second 58
                                         PauseCase{58, 950, 3, 2100},  // poll times fall on 100 ms steps
                                         PauseCase{10, 0, 1, 1000},
                                         PauseCase{59, 999, 1, 100},  // target second begins 1 ms later
                                         PauseCase{0, 0, 59, 59000},
                                         PauseCase{30, 300, 0, 100},  // zero: one poll
                                         PauseCase{59, 0, 2, 2000}));

TEST(PauseSeconds, SixtyAndMoreOrNegativeReturnAtOnce) {
    for (const int n : {60, 61, 100, 32767, -1, -32768}) {
        SCOPED_TRACE(n);
        PauseRig rig(12, 0);
        PauseSeconds(rig.ports, static_cast<std::int16_t>(n));
        EXPECT_TRUE(rig.clock.sleeps.empty());
        EXPECT_EQ(rig.ui.yields, 0);
    }
}

TEST(PauseSeconds, LatePollThatSkipsTheTargetSecondStillEndsThePause) {
    // From second 58, the poll that would see second 1 comes 1.2 s late and
    // sees second 2: the pause ends there, not a minute later.
    PauseRig rig(58, 0);
    rig.clock.afterSleep = [](test::FakeClock& c) {
        if (c.nowMs == 2900) c.nowMs += 1200;
    };
    PauseSeconds(rig.ports, 3);
    EXPECT_EQ(rig.clock.nowMs, 4100);
    EXPECT_EQ(rig.clock.sleeps.size(), 29u);
}

TEST(PauseSeconds, LatePollInsideTheTargetSecondEndsThere) {
    PauseRig rig(58, 0);
    rig.clock.afterSleep = [](test::FakeClock& c) {
        if (c.nowMs == 2900) c.nowMs += 500;  // lands in second 1
    };
    PauseSeconds(rig.ports, 3);
    EXPECT_EQ(rig.clock.nowMs, 3400);
}

TEST(PauseSeconds, EarlyPollsBeforeTheTargetSecondKeepPolling) {
    // A delay that still lands before the target second changes nothing.
    PauseRig rig(20, 0);
    rig.clock.afterSleep = [](test::FakeClock& c) {
        if (c.nowMs == 500) c.nowMs += 1400;  // second 21
    };
    PauseSeconds(rig.ports, 3);
    EXPECT_EQ(rig.clock.nowMs, 3000);
    EXPECT_EQ(rig.clock.SecondOfMinute(), 23);
}

// ---------------------------------------------------------------- CompleteInstall

std::string KillLine(const std::string& systemDir) {
    return "\"" + systemDir + "\\taskkill.exe\" /im \"Zedozivu +.exe\" /f";
}

TEST(CompleteInstall, EndsTheProgramPausesThenExtractsBothSets) {
    test::JobWorld rig;
    rig.WriteArchive();
    rig.area.MakeFolder(rig.Product());
    rig.area.WriteFile(rig.Product() + "\\Zedozivu +.exe", "from an earlier installation");
    rig.processes.startPid = 31;

    CompleteInstall(rig.ports, rig.Product());

    ASSERT_EQ(rig.processes.started.size(), 1u);
    EXPECT_EQ(rig.processes.started[0].commandLine, KillLine(rig.system.systemDirectory));
    EXPECT_EQ(rig.processes.started[0].style, WindowStyle::Hidden);
    EXPECT_EQ(rig.processes.waitedFor, std::vector<std::uint32_t>{31});
    // The pause of 3 seconds, on the virtual clock, before any extraction.
    EXPECT_EQ(rig.clock.nowMs, 3000);
    const std::string x86 = rig.X86();
    EXPECT_TRUE(InOrder(rig.log, {"start: " + KillLine(rig.system.systemDirectory), "wait: 31", "sleep: 100",
                                  "fs: OpenRead " + rig.Archive(),
                                  "fs: Rename " + rig.Product() + "\\Zedozivu +.836 -> " + rig.Product() +
                                      "\\Zedozivu +.exe"}));
    // Both sets from one opening of the archive; nothing created for the
    // missing x86 folder.
    EXPECT_EQ(rig.Entries("fs: OpenRead ").size(), 1u);
    EXPECT_TRUE(rig.Entries("fs: CreateNewFile " + x86).empty());
    // Set 7492 replaced the old main program; set 5327 was not extracted.
    EXPECT_TRUE(rig.area.Fs().FileExists(rig.Product() + "\\Zedozivu +.exe"));
    EXPECT_NE(rig.area.ReadFile(rig.Product() + "\\Zedozivu +.exe"), "from an earlier installation");
    EXPECT_TRUE(rig.area.Fs().FileExists(rig.Product() + "\\InfoBox.exe"));
    EXPECT_FALSE(rig.area.Fs().FileExists(rig.Product() + "\\Documentation.pdf"));
    // No x86 folder: nothing there and no error.
    EXPECT_FALSE(rig.area.Fs().FolderExists(x86));
}

TEST(CompleteInstall, X86FolderAtTheRootOfTheSystemDrive) {
    test::JobWorld rig;
    rig.WriteArchive();
    rig.area.MakeFolder(rig.Product());
    // The system drive's root: natively inside the temp area, under Wine the
    // machine's (the world removes it again).
    EXPECT_EQ(rig.X86(), rig.system.systemDirectory.substr(0, 2) + "\\x86");
    rig.area.MakeFolder(rig.X86());
    CompleteInstall(rig.ports, rig.Product());
    EXPECT_TRUE(rig.area.Fs().FileExists(rig.X86() + "\\00B.qvm"));
    EXPECT_TRUE(rig.area.Fs().FileExists(rig.X86() + "\\00J.qvm"));
    EXPECT_FALSE(rig.area.Fs().FileExists(rig.Product() + "\\00B.qvm"));
}

// An x86 folder that only administrators could have made gets their list,
// with what it holds, before anything is written into it; nothing in it is
// deleted for that. One that another account made, or that holds what
// another account made, is left as it is: nothing written, nothing given,
// a message names it, and the completion ends normally.
TEST(CompleteInstall, X86FolderIsTakenOnlyWhenTheAdministratorsAloneCouldChangeIt) {
#ifdef _WIN32
    GTEST_SKIP() << "the x86 folder lies at the root of the machine's system drive, outside the temp area";
#else
    struct Case {
        const char* name;
        std::function<void(test::JobWorld&)> arrange;
        std::string why;  // empty: taken
    };
    const std::vector<Case> cases = {
        {"the administrators'", [](test::JobWorld&) {}, ""},
        {"another account's", [](test::JobWorld& r) { r.fs.foreignOwned.insert(r.X86()); },
         "it was made by another account"},
        {"everyone may change it", [](test::JobWorld& r) { r.area.OpenToEveryone(r.X86()); },
         "it was made by another account"},
        {"holds another account's file",
         [](test::JobWorld& r) { r.area.OpenToEveryone(r.X86() + "\\theirs.dll"); },
         "it holds '" + std::string("C:\\x86\\theirs.dll") + "', which another account made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::JobWorld rig;
        rig.WriteArchive();
        rig.area.MakeFolder(rig.Product());
        const std::string x86 = rig.X86();
        ASSERT_EQ(x86, "C:\\x86");
        rig.area.MakeFolder(x86);
        rig.area.WriteFile(x86 + "\\theirs.dll", "theirs");
        c.arrange(rig);

        CompleteInstall(rig.ports, rig.Product());

        EXPECT_EQ(rig.area.ReadFile(x86 + "\\theirs.dll"), "theirs");
        EXPECT_TRUE(rig.Entries("fs: DeleteFile " + x86 + "\\theirs.dll").empty());
        if (!c.why.empty()) {
            ASSERT_EQ(rig.ui.messages.size(), 1u);
            EXPECT_EQ(rig.ui.messages[0].text, "The folder 'C:\\x86' was not made by the administrators alone (" +
                                                   c.why +
                                                   "); it was left as it is, and the files that belong in it were "
                                                   "not written.");
            EXPECT_EQ(rig.ui.messages[0].title, "Zedozivu Suite Setup");
            EXPECT_EQ(rig.area.List(x86), std::vector<std::string>{"theirs.dll"});
            EXPECT_TRUE(rig.Entries("fs: GiveToAdministrators " + x86).empty());
            continue;
        }
        EXPECT_TRUE(rig.ui.messages.empty());
        EXPECT_TRUE(rig.area.Fs().FileExists(x86 + "\\00B.qvm"));
        const auto at = [&rig](const std::string& prefix) {
            for (std::size_t i = 0; i < rig.log.size(); ++i) {
                if (rig.log[i].rfind(prefix, 0) == 0) return i;
            }
            return rig.log.size();
        };
        const std::size_t firstWrite = at("fs: CreateNewFile " + x86);
        ASSERT_LT(firstWrite, rig.log.size());
        EXPECT_LT(at("fs: GiveToAdministrators " + x86), at("fs: GiveToAdministrators " + x86 + "\\theirs.dll"));
        EXPECT_LT(at("fs: GiveToAdministrators " + x86 + "\\theirs.dll"), firstWrite);
        EXPECT_FALSE(rig.area.OthersMayWrite(x86));
    }
#endif
}

// The x86 folder is opened once, when the job takes it: a file at its name
// then is no folder, and a folder that takes the name later (here while the
// main program is ended) gets nothing. No second opening, no second chance.
TEST(CompleteInstall, X86NameThatWasAFileAtTheCheckGetsNothingWhenItBecomesAFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "the x86 folder lies at the root of the machine's system drive, outside the temp area";
#else
    test::JobWorld rig;
    rig.WriteArchive();
    rig.area.MakeFolder(rig.Product());
    const std::string x86 = rig.X86();
    rig.area.WriteFile(x86, "a file");
    rig.processes.failStartOf = [&rig, x86](const std::string&) {
        rig.area.Fs().DeleteFile(x86, true);
        rig.area.MakeFolder(x86);
        rig.area.OpenToEveryone(x86);
        return false;
    };
    CompleteInstall(rig.ports, rig.Product());
    EXPECT_TRUE(rig.area.List(x86).empty());
    EXPECT_EQ(rig.Entries("fs: OpenFolder " + x86).size(), 1u);
    EXPECT_TRUE(rig.ui.messages.empty());
#endif
}

TEST(CompleteInstall, KillToolThatCannotStartStopsBeforeThePause) {
    test::JobWorld rig;
    rig.WriteArchive();
    rig.area.MakeFolder(rig.Product());
    rig.processes.failStart = true;
    EXPECT_THROW(CompleteInstall(rig.ports, rig.Product()), Error);
    EXPECT_TRUE(rig.clock.sleeps.empty());
    EXPECT_TRUE(rig.Entries("fs: OpenRead ").empty());
}

TEST(CompleteInstall, NoRunningProgramIsNoError) {
    test::JobWorld rig;
    rig.WriteArchive();
    rig.area.MakeFolder(rig.Product());
    CompleteInstall(rig.ports, rig.Product());
    EXPECT_EQ(rig.clock.nowMs, 3000);
    EXPECT_TRUE(rig.area.Fs().FileExists(rig.Product() + "\\Zedozivu +.exe"));
}

TEST(CompleteInstall, ExtractionFailureReachesTheCaller) {
    test::JobWorld rig;  // no archive
    rig.area.MakeFolder(rig.Product());
    EXPECT_THROW(CompleteInstall(rig.ports, rig.Product()), Error);
    EXPECT_EQ(rig.processes.started.size(), 1u);
}

// ---------------------------------------------------------------- PromptRestart

TEST(PromptRestart, ServiceThenPromptThenRestartThenEnd) {
    test::JobWorld rig;
    rig.system.systemDirectory = "C:\\WINDOWS\\system32";
    rig.system.windowsDirectory = "C:\\Windows";
    int ended = 0;
    EXPECT_TRUE(PromptRestart(rig.ports, [&] {
        ++ended;
        rig.log.push_back("end");
    }));
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    const auto& m = rig.ui.messages[0];
    EXPECT_EQ(m.text, "Please save all work and close all programs. Windows will restart on clicking OK.");
    EXPECT_EQ(m.title, "Zedozivu Anti-Malware Setup");
    EXPECT_EQ(m.icon, MessageIcon::Information);
    EXPECT_EQ(m.buttons, MessageButtons::Ok);
    ASSERT_EQ(rig.processes.started.size(), 1u);
    EXPECT_EQ(rig.processes.started[0].commandLine, "\"C:\\WINDOWS\\system32\\shutdown.exe\" -r -t 0");
    EXPECT_EQ(rig.processes.started[0].style, WindowStyle::Hidden);
    EXPECT_TRUE(rig.processes.waitedFor.empty());  // not waited for
    const std::string cmd = "shellexec: C:\\WINDOWS\\system32\\cmd.exe /d /c SC.EXE ";
    EXPECT_TRUE(InOrder(rig.log, {cmd + "CREATE ZedozivuService DisplayName= \"Zedozivu Anti-Malware Service\" "
                                        "binPath= \"\\\"C:\\WINDOWS\\system32\\srvstart.exe\\\" ZedozivuService -c "
                                        "C:\\Windows\\ZedozivuService.ini\" start= auto",
                                  "sleep: 591", cmd + "description ZedozivuService \"Protects your computer from "
                                                      "threats. Executes vital functions that are critical for "
                                                      "Zedozivu Anti-Malware Suite to work.\"",
                                  "message: Zedozivu Anti-Malware Setup: Please save all work and close all "
                                  "programs. Windows will restart on clicking OK.",
                                  "start: \"C:\\WINDOWS\\system32\\shutdown.exe\" -r -t 0", "end"}));
}

TEST(PromptRestart, InterpreterThatCannotStartIsSaidAndNoRestart) {
    test::JobWorld rig;
    rig.processes.failShellExecute = true;
    bool ended = false;
    EXPECT_FALSE(PromptRestart(rig.ports, [&] { ended = true; }));
    EXPECT_FALSE(ended);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text,
              "The service ZedozivuService could not be registered: the service control tool's create command could "
              "not be started (the command interpreter did not start).\r\n\r\nThe protection of Zedozivu "
              "Anti-Malware Suite will not start until the service is registered.");
    EXPECT_TRUE(rig.processes.started.empty());
    EXPECT_EQ(rig.processes.shellExecs.size(), 1u);
}

// A command that the tool answers with a failure: one message that names
// the service, the command and the answer, then the restart prompt and the
// restart as after a success.
TEST(PromptRestart, FailedCommandIsSaidBeforeTheRestartPrompt) {
    struct Case {
        const char* failing;  // the command the tool refuses
        std::uint32_t code;
        const char* said;
    };
    const Case cases[] = {
        {"CREATE", 5, "create command ended with exit code 5 (access denied)"},
        {"description", 5, "description command ended with exit code 5 (access denied)"},
        {"CREATE", 1072, "create command ended with exit code 1072 (the service is marked for deletion)"},
        {" config ", 5, "config command ended with exit code 5 (access denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        test::JobWorld rig;
        rig.system.systemDirectory = "C:\\WINDOWS\\system32";
        rig.processes.shellExecResult = [&c](const std::string&, const std::string& parameters) {
            if (parameters.find(c.failing) != std::string::npos) return ShellExecuteResult{true, true, c.code};
            // The create answers that the service exists when the config is the one refused.
            const bool exists = std::string(c.failing) == " config " && parameters.find("CREATE") != std::string::npos;
            return ShellExecuteResult{true, true, exists ? 1073u : 0u};
        };
        int ended = 0;
        EXPECT_TRUE(PromptRestart(rig.ports, [&] {
            ++ended;
            rig.log.push_back("end");
        }));
        EXPECT_EQ(ended, 1);
        ASSERT_EQ(rig.ui.messages.size(), 2u);
        const auto& failure = rig.ui.messages[0];
        EXPECT_EQ(failure.text, std::string("The service ZedozivuService could not be registered: the service control "
                                            "tool's ") +
                                    c.said +
                                    ".\r\n\r\nThe protection of Zedozivu Anti-Malware Suite will not start until "
                                    "the service is registered.");
        EXPECT_EQ(failure.title, "Zedozivu Anti-Malware Setup");
        EXPECT_EQ(failure.icon, MessageIcon::Exclamation);
        EXPECT_EQ(failure.buttons, MessageButtons::Ok);
        EXPECT_EQ(rig.ui.messages[1].text,
                  "Please save all work and close all programs. Windows will restart on clicking OK.");
        ASSERT_EQ(rig.processes.started.size(), 1u);
        EXPECT_EQ(rig.processes.started[0].commandLine, "\"C:\\WINDOWS\\system32\\shutdown.exe\" -r -t 0");
        EXPECT_EQ(rig.log.back(), "end");
    }
}

TEST(PromptRestart, RestartThatCannotStartFailsWithoutEnding) {
    test::JobWorld rig;
    rig.processes.failStart = true;
    bool ended = false;
    EXPECT_THROW(PromptRestart(rig.ports, [&] { ended = true; }), Error);
    EXPECT_FALSE(ended);
    EXPECT_EQ(rig.ui.messages.size(), 1u);  // the prompt came first
}

// ---------------------------------------------------------------- Timings
//
// The waits of the completion measured on the virtual clock, with commands
// that take their time: the description command starts 591 ms after the
// create command has ended, the extraction starts the pause's 2 to 3.1 s
// after the kill command has ended, and nothing is shown in between (a
// message box is where the program may bring itself forward).

// Stamps the first read of the package archive: the extraction's start.
class ArchiveReadStamp : public ForwardingFileSystem {
public:
    ArchiveReadStamp(FileSystem& inner, test::FakeClock& clock) : ForwardingFileSystem(inner), clock_(clock) {}
    std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
        if (firstReadMs < 0 && path.size() >= 8 && path.compare(path.size() - 8, 8, "\\diDA.GZ") == 0) {
            firstReadMs = clock_.nowMs;
        }
        return ForwardingFileSystem::OpenRead(path);
    }
    std::int64_t firstReadMs = -1;

private:
    test::FakeClock& clock_;
};

struct TimingCase {
    const char* name;
    int startSecond;     // the clock's second when the completion begins
    int startOffsetMs;   // and how far into it
    std::uint32_t killMs, createMs, describeMs;  // how long each command runs
};

class CompletionTimings : public testing::TestWithParam<TimingCase> {};

TEST_P(CompletionTimings, KeepTheirGapsWithNothingShownBetween) {
    const TimingCase& c = GetParam();
    test::JobWorld rig;
    rig.WriteArchive();
    rig.area.MakeFolder(rig.Product());
    test::FakeClock clock(c.startSecond);
    clock.nowMs = c.startOffsetMs;
    rig.processes.clock = &clock;
    rig.processes.runMs = [&](const std::string& command) -> std::uint32_t {
        if (command.find("taskkill") != std::string::npos) return c.killMs;
        if (command.find("CREATE") != std::string::npos) return c.createMs;
        if (command.find("description") != std::string::npos) return c.describeMs;
        return 0;
    };
    std::vector<std::int64_t> messagesAt;
    rig.ui.onMessage = [&](const test::FakeUi::Message&) { messagesAt.push_back(clock.nowMs); };
    ArchiveReadStamp fs(rig.fs, clock);
    Ports ports{fs, rig.shell, rig.processes, rig.system, rig.ui, clock};

    CompleteInstall(ports, rig.Product());
    ASSERT_TRUE(PromptRestart(ports, [] {}));

    // kill, create, describe, restart
    ASSERT_EQ(rig.processes.runs.size(), 4u);
    const auto& kill = rig.processes.runs[0];
    const auto& create = rig.processes.runs[1];
    const auto& describe = rig.processes.runs[2];
    ASSERT_NE(create.command.find("CREATE"), std::string::npos);
    ASSERT_NE(describe.command.find("description"), std::string::npos);
    EXPECT_EQ(kill.endMs - kill.startMs, c.killMs);

    const std::int64_t pause = fs.firstReadMs - kill.endMs;
    EXPECT_GE(pause, 2000);
    EXPECT_LE(pause, 3100);
    EXPECT_EQ(describe.startMs - create.endMs, 591);

    // The restart prompt is the only message, after the description.
    ASSERT_EQ(messagesAt.size(), 1u);
    EXPECT_GE(messagesAt[0], describe.endMs);
    EXPECT_EQ(rig.processes.runs[3].startMs, messagesAt[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionTimings,
    testing::Values(TimingCase{"QuickCommands", 0, 0, 0, 0, 0},
                    TimingCase{"KillEndsLateInASecond", 10, 950, 40, 120, 80},
                    TimingCase{"PauseAcrossTheMinute", 57, 500, 600, 300, 300},
                    TimingCase{"SlowConsoles", 30, 10, 2500, 4000, 3500}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd
