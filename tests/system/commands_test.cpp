/*
 * Checks the texts, the order and the answers of the commands that register and remove the
 * service, and how tools are found and started. Most tests build a Rig, call one function with its
 * ports and compare what the fakes recorded with exact expected values. The process, clock and UI
 * fakes write into one shared log, so the order of events across them can be compared as a single
 * list. Parameterized suites script the exit statuses or the existing files and check the result
 * derived from them.
 */
#include "system/commands.h"
#include "system/locations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_filesystem.h"

#include "platform/error.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"

namespace zd {
namespace {

using test::EventLog;

// The ports over fakes; the file system is a real temp area (unused by the
// commands, needed by the bundle).
struct Rig {
    // Members are initialized in the order they are declared. The log comes first because the
    // fakes below take its address.
    EventLog log;
    test::TempArea area;
    test::FakeUi ui{&log};
    test::FakeProcesses processes{&log};
    test::FakeShell shell{{}, &log};
    test::FakeSystemInfo system;
    test::FakeClock clock{0, &log};
    // Built from the members above, so it has to stay after them.
    Ports ports{area.Fs(), shell, processes, system, ui, clock};

    Rig() {
        // The two folders differ in letter case, so an expected text shows which one a path came
        // from: srvstart.exe carries C:\WINDOWS, the .ini file C:\Windows.
        system.systemDirectory = "C:\\WINDOWS\\system32";
        system.windowsDirectory = "C:\\Windows";  // the configuration file's folder
        // Puts the UI yield into the same log as the commands and the sleep. The lambda holds
        // this, and the fakes hold &log, so a copied Rig would still write into the log of the
        // first one.
        ui.onLetWindowsUpdate = [this] { log.push_back("yield"); };
    }
};

// The wrapper by the system folder's path (none is placed in the fakes'
// world), between \" pairs inside the quoted value.
constexpr const char* kCreateText =
    " SC.EXE CREATE ZedozivuService DisplayName= \"Zedozivu Anti-Malware Service\" binPath= "
    "\"\\\"C:\\WINDOWS\\system32\\srvstart.exe\\\" ZedozivuService -c C:\\Windows\\ZedozivuService.ini\" start= auto";
// Each of the four texts begins with a blank because it is appended directly to "/d /c"; without
// it the switch and SC.EXE would run together.
constexpr const char* kDescribeText =
    " SC.EXE description ZedozivuService \"Protects your computer from threats. Executes vital functions that are "
    "critical for Zedozivu Anti-Malware Suite to work.\"";
// Differs from the create text in the verb alone, so an entry that exists already ends up with the
// same display name, program and start type as a new one.
constexpr const char* kConfigText =
    " SC.EXE config ZedozivuService DisplayName= \"Zedozivu Anti-Malware Service\" binPath= "
    "\"\\\"C:\\WINDOWS\\system32\\srvstart.exe\\\" ZedozivuService -c C:\\Windows\\ZedozivuService.ini\" start= auto";
constexpr const char* kRemoveText = " SC.EXE DELETE ZedozivuService";

TEST(CommandTexts, AreExact) {
    const std::string configuration = "C:\\Windows\\ZedozivuService.ini";
    // The whole binPath value is one quoted argument. Its inner quotes are escaped, so the stored
    // command line still has quotes around the wrapper's path.
    EXPECT_EQ(CreateServiceCommandText("C:\\WINDOWS\\system32\\srvstart.exe", configuration), kCreateText);
    EXPECT_EQ(ConfigServiceCommandText("C:\\WINDOWS\\system32\\srvstart.exe", configuration), kConfigText);
    EXPECT_EQ(DescribeServiceCommandText(), kDescribeText);
    EXPECT_EQ(RemoveServiceCommandText(), kRemoveText);
}

TEST(CommandTexts, ToolsByTheirFullPathQuoted) {
    test::FakeSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    EXPECT_EQ(SystemToolPath(sys, "shutdown.exe"), "C:\\WINDOWS\\system32\\shutdown.exe");
    // SystemToolPath gives the bare path, while KillCommand adds the quotes. The image name is
    // quoted too, since "Zedozivu +.exe" contains a blank and would otherwise split into two
    // arguments.
    EXPECT_EQ(KillCommand(sys, "Zedozivu +.exe"), "\"C:\\WINDOWS\\system32\\taskkill.exe\" /im \"Zedozivu +.exe\" /f");
    // With a blank in the folder, an unquoted command line could be cut after C:\Win.
    sys.systemDirectory = "C:\\Win Dows\\system32";
    EXPECT_EQ(KillCommand(sys, "AcroRd32.exe"), "\"C:\\Win Dows\\system32\\taskkill.exe\" /im \"AcroRd32.exe\" /f");
}

// A file system in which exactly the given files exist.
class FilesThatExist : public ForwardingFileSystem {
public:
    FilesThatExist(FileSystem& inner, std::set<std::string> files)
        : ForwardingFileSystem(inner), files_(std::move(files)) {}
    // Answers from the set alone and never asks the inner file system, so files on the test
    // machine have no influence. The match is by exact text, letter case included, unlike Windows
    // itself.
    bool FileExists(const std::string& path) override {
        asked.push_back(path);
        return files_.count(path) != 0;
    }
    // Every path asked for, in order, with misses and repeats included.
    std::vector<std::string> asked;

private:
    std::set<std::string> files_;
};

struct WrapperCase {
    const char* name;
    std::string nativeSeen;  // empty: a program as wide as the system
    std::set<std::string> files;
    std::string expected;
};

class ServiceWrapper : public testing::TestWithParam<WrapperCase> {};

// The entry names the wrapper where the service manager finds it, by the
// path the manager (a program as wide as the system) uses; never a bare
// name that the PATH would resolve.
TEST_P(ServiceWrapper, ByItsFullPath) {
    const WrapperCase& c = GetParam();
    test::TempArea area;
    FilesThatExist fs(area.Fs(), c.files);
    test::FakeSystemInfo sys;
    sys.systemDirectory = "C:\\WINDOWS\\system32";
    sys.windowsDirectory = "C:\\WINDOWS";
    // The folder through which a 32-bit program reaches the real system folder. The wrapper is
    // looked for there, but the entry must not name it.
    sys.nativeSystemFolderSeen = c.nativeSeen;
    EXPECT_EQ(ServiceWrapperPath(sys, fs), c.expected);
    // Takes the expected path, not the computed one, so a wrong lookup above does not make this
    // check fail as well.
    EXPECT_EQ(ServiceProgramText(c.expected, ServiceConfigurationPath(sys)),
              "\"" + c.expected + "\" ZedozivuService -c C:\\WINDOWS\\ZedozivuService.ini");
}

const std::string kSys = "C:\\WINDOWS\\system32\\srvstart.exe";
// Occurs only among the existing files, never as an expected result: Sysnative is visible to
// 32-bit programs alone, so a 64-bit service manager could not open an entry that named it.
const std::string kNative = "C:\\WINDOWS\\Sysnative\\srvstart.exe";
const std::string kWow = "C:\\WINDOWS\\SysWOW64\\srvstart.exe";
const std::string kWin = "C:\\WINDOWS\\srvstart.exe";

// The system folder wins over the Windows folder when both hold the wrapper. In
// WindowsFolderFrom32Bit the file at system32 does not count, because Sysnative is the place asked
// and has none, so the answer falls to C:\WINDOWS\srvstart.exe. When neither place has it, the
// system folder's path is still the answer.
INSTANTIATE_TEST_SUITE_P(
    Places, ServiceWrapper,
    testing::Values(
        WrapperCase{"InTheSystemFolder", "", {kSys, kWin}, kSys},
        WrapperCase{"InTheWindowsFolder", "", {kWin}, kWin},
        WrapperCase{"NowhereNamesTheSystemFolder", "", {}, kSys},
        // A 32-bit program looks through Sysnative and names System32.
        WrapperCase{"SeenThroughSysnative", "C:\\WINDOWS\\Sysnative", {kNative, kWin}, kSys},
        // What the 32-bit program sees at system32 (SysWOW64) is not where
        // the service manager looks.
        WrapperCase{"OnlyInTheRedirectedFolder", "C:\\WINDOWS\\Sysnative", {kSys, kWow}, kSys},
        WrapperCase{"WindowsFolderFrom32Bit", "C:\\WINDOWS\\Sysnative", {kSys, kWin}, kWin}),
    [](const testing::TestParamInfo<WrapperCase>& info) { return std::string(info.param.name); });

// A plain TEST can share the name of the parameterized suite, whose tests are registered under
// Places/ServiceWrapper.
TEST(ServiceWrapper, NoWindowsFolderKnown) {
    test::TempArea area;
    FilesThatExist fs(area.Fs(), {});
    test::FakeSystemInfo sys;
    sys.windowsDirectory = "";
    EXPECT_EQ(ServiceWrapperPath(sys, fs), "C:\\WINDOWS\\system32\\srvstart.exe");
    // One question only: with no Windows folder the second candidate is dropped, not formed as
    // "\srvstart.exe" on the current drive.
    EXPECT_EQ(fs.asked, (std::vector<std::string>{"C:\\WINDOWS\\system32\\srvstart.exe"}));
}

TEST(RunThroughCmdAndWait, StartsTheInterpreterOfTheSystemFolder) {
    Rig rig;
    EXPECT_TRUE(RunThroughCmdAndWait(rig.ports, " SC.EXE query").started);
    ASSERT_EQ(rig.processes.shellExecs.size(), 1u);
    const auto& run = rig.processes.shellExecs[0];
    EXPECT_EQ(run.program, "C:\\WINDOWS\\system32\\cmd.exe");
    // /d keeps cmd.exe from running AutoRun commands out of the registry, and /c makes it end
    // after the command, without which the wait would not finish.
    EXPECT_EQ(run.parameters, "/d /c SC.EXE query");
    EXPECT_EQ(run.show, WindowStyle::Normal);
    EXPECT_EQ(run.workingFolder, "C:\\WINDOWS\\system32");
}

TEST(RunThroughCmdAndWait, FalseWhenTheInterpreterDoesNotStart) {
    Rig rig;
    rig.processes.failShellExecute = true;
    const ShellExecuteResult run = RunThroughCmdAndWait(rig.ports, kRemoveText);
    EXPECT_FALSE(run.started);
    // Without a process there was nothing to wait for, so the exit code of such a result means
    // nothing.
    EXPECT_FALSE(run.waited);
}

// started speaks of the interpreter only. A failure of the tool shows in exitCode, which callers
// have to read for themselves.
TEST(RunThroughCmdAndWait, TrueWhateverTheToolsExitStatus) {
    Rig rig;
    rig.processes.exitCode = 1;
    const ShellExecuteResult run = RunThroughCmdAndWait(rig.ports, kRemoveText);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1u);
}

TEST(InstallService, CreatePauseYieldDescribeInThisOrder) {
    Rig rig;
    EXPECT_TRUE(InstallService(rig.ports).ok);
    const EventLog expected = {
        std::string("shellexec: C:\\WINDOWS\\system32\\cmd.exe /d /c") + kCreateText,
        "sleep: 591",
        "yield",
        std::string("shellexec: C:\\WINDOWS\\system32\\cmd.exe /d /c") + kDescribeText,
    };
    // Compares the complete log, so an additional event fails the test too, such as a config
    // command after a create that succeeded.
    EXPECT_EQ(rig.log, expected);
    ASSERT_EQ(rig.processes.shellExecs.size(), 2u);
    // Exactly one blank between "/d /c" and the tool.
    EXPECT_EQ(rig.processes.shellExecs[0].parameters.rfind("/d /c SC.EXE CREATE ZedozivuService DisplayName= ", 0), 0u);
    // As in the check above, rfind from position 0 can match only at the very start, so a result
    // of 0 means "begins with".
    EXPECT_EQ(rig.processes.shellExecs[1].parameters.rfind("/d /c SC.EXE description ", 0), 0u);
    EXPECT_EQ(rig.ui.yields, 1);
}

TEST(InstallService, AnExistingEntryIsSetToTheseValuesBeforeThePause) {
    Rig rig;
    // Answers each command separately: create reports 1073, the code for a service that exists
    // already, and the others report success.
    rig.processes.shellExecResult = [](const std::string&, const std::string& parameters) {
        const bool create = parameters.find("CREATE") != std::string::npos;
        return ShellExecuteResult{true, true, create ? 1073u : 0u};
    };
    EXPECT_TRUE(InstallService(rig.ports).ok);
    const std::string cmd = "shellexec: C:\\WINDOWS\\system32\\cmd.exe /d /c";
    // The config command follows create directly, and there is still just one pause, ahead of the
    // description.
    const EventLog expected = {cmd + kCreateText, cmd + kConfigText, "sleep: 591", "yield", cmd + kDescribeText};
    EXPECT_EQ(rig.log, expected);
}

// Every answer of each of the three commands: which commands run, whether
// the registration holds, and what the failure says.
struct AnswerCase {
    const char* name;
    // An answer is used only if its command runs; in AllZero the one for config is never asked
    // for.
    ShellExecuteResult create, config, describe;
    std::vector<std::string> commands;  // the tool's commands that ran, in order
    bool paused;                        // the 591 ms and the yield came
    bool ok;
    // Compared only when ok is false; in the rows that succeed the value has no meaning.
    ServiceStep failedStep;
    // False only when the interpreter did not start for one of the commands. A tool that ran and
    // failed still counts as started, as in CreateDenied.
    bool allStarted;
    const char* answer;  // ServiceToolAnswer of the failure
};

class InstallServiceAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(InstallServiceAnswers, AreRead) {
    const AnswerCase& c = GetParam();
    Rig rig;
    std::vector<std::string> commands;
    // Tells the commands apart by their text, with letter case: "CREATE" in capitals, " config "
    // in small letters. Whatever matches neither is recorded as the description, so a further
    // command would show up under that name.
    rig.processes.shellExecResult = [&](const std::string&, const std::string& parameters) {
        if (parameters.find("CREATE") != std::string::npos) {
            commands.push_back("create");
            return c.create;
        }
        if (parameters.find(" config ") != std::string::npos) {
            commands.push_back("config");
            return c.config;
        }
        commands.push_back("description");
        return c.describe;
    };
    const ServiceRegistration r = InstallService(rig.ports);
    EXPECT_EQ(commands, c.commands);
    // The pause follows a registration that holds. A failed create or config therefore leaves no
    // sleep and no yield, while a failed description comes after both.
    EXPECT_EQ(rig.clock.sleeps, c.paused ? std::vector<std::uint32_t>{591} : std::vector<std::uint32_t>{});
    EXPECT_EQ(rig.ui.yields, c.paused ? 1 : 0);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.AllStarted(), c.allStarted);
    if (!c.ok) {
        EXPECT_EQ(r.failedStep, c.failedStep);
        EXPECT_EQ(ServiceToolAnswer(r.failedRun), c.answer);
    }
}

// The fields are started, waited and exitCode, in this order.
constexpr ShellExecuteResult kZero{true, true, 0};
constexpr ShellExecuteResult kExists{true, true, 1073};
constexpr ShellExecuteResult kDenied{true, true, 5};
constexpr ShellExecuteResult kOther{true, true, 1078};
constexpr ShellExecuteResult kUnknown{true, true, 424242};
constexpr ShellExecuteResult kNotStarted{false, false, 0};
// Started, but with no process to wait for. The 0 is no status from the tool and must not be read
// as success; the same goes for kNotStarted.
constexpr ShellExecuteResult kNoStatus{true, false, 0};
const char* const kDeniedWords = "ended with exit code 5 (access denied)";
const char* const kNotStartedWords = "could not be started (the command interpreter did not start)";

// Only create may answer 1073 and go on. In ConfigExists create gives 1073, config runs and gives
// 1073 as well, and that ends the registration with failedStep Config. In DescriptionOther create
// gives 1073, config 0 and the description 1078: all three ran and the pause came, yet ok is
// false.
INSTANTIATE_TEST_SUITE_P(
    ExitCodes, InstallServiceAnswers,
    testing::Values(
        AnswerCase{"AllZero", kZero, kZero, kZero, {"create", "description"}, true, true, ServiceStep::Create, true, ""},
        AnswerCase{"CreateExistsConfigZero", kExists, kZero, kZero, {"create", "config", "description"}, true, true,
                   ServiceStep::Create, true, ""},
        AnswerCase{"CreateDenied", kDenied, kZero, kZero, {"create"}, false, false, ServiceStep::Create, true,
                   kDeniedWords},
        AnswerCase{"CreateOther", kOther, kZero, kZero, {"create"}, false, false, ServiceStep::Create, true,
                   "ended with exit code 1078 (the display name is in use by another service)"},
        AnswerCase{"CreateUnknownCode", kUnknown, kZero, kZero, {"create"}, false, false, ServiceStep::Create, true,
                   "ended with exit code 424242 (an error the setup does not know)"},
        AnswerCase{"CreateNotStarted", kNotStarted, kZero, kZero, {"create"}, false, false, ServiceStep::Create,
                   false, kNotStartedWords},
        AnswerCase{"CreateNoExitStatus", kNoStatus, kZero, kZero, {"create"}, false, false, ServiceStep::Create,
                   true, "gave back no exit status"},
        AnswerCase{"ConfigDenied", kExists, kDenied, kZero, {"create", "config"}, false, false, ServiceStep::Config,
                   true, kDeniedWords},
        AnswerCase{"ConfigExists", kExists, kExists, kZero, {"create", "config"}, false, false, ServiceStep::Config,
                   true, "ended with exit code 1073 (the service exists already)"},
        AnswerCase{"ConfigOther", kExists, kOther, kZero, {"create", "config"}, false, false, ServiceStep::Config,
                   true, "ended with exit code 1078 (the display name is in use by another service)"},
        AnswerCase{"ConfigNotStarted", kExists, kNotStarted, kZero, {"create", "config"}, false, false,
                   ServiceStep::Config, false, kNotStartedWords},
        AnswerCase{"DescriptionDenied", kZero, kZero, kDenied, {"create", "description"}, true, false,
                   ServiceStep::Describe, true, kDeniedWords},
        AnswerCase{"DescriptionExists", kZero, kZero, kExists, {"create", "description"}, true, false,
                   ServiceStep::Describe, true, "ended with exit code 1073 (the service exists already)"},
        AnswerCase{"DescriptionOther", kExists, kZero, kOther, {"create", "config", "description"}, true, false,
                   ServiceStep::Describe, true,
                   "ended with exit code 1078 (the display name is in use by another service)"},
        AnswerCase{"DescriptionNotStarted", kZero, kZero, kNotStarted, {"create", "description"}, true, false,
                   ServiceStep::Describe, false, kNotStartedWords}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(ServiceStepName, TheToolsOwnNames) {
    EXPECT_STREQ(ServiceStepName(ServiceStep::Create), "create");
    EXPECT_STREQ(ServiceStepName(ServiceStep::Config), "config");
    // The name is the tool's verb "description", not the enumerator's.
    EXPECT_STREQ(ServiceStepName(ServiceStep::Describe), "description");
}

struct RemoveCase {
    const char* name;
    ShellExecuteResult run;
    RemoveServiceOutcome outcome;
};

class RemoveServiceOutcomes : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveServiceOutcomes, FromTheExitStatus) {
    const RemoveCase& c = GetParam();
    Rig rig;
    rig.processes.shellExecResult = [&c](const std::string&, const std::string&) { return c.run; };
    const RemoveServiceResult result = RemoveService(rig.ports);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.Started(), c.run.started);
    // The exit code is compared only when the process was waited for; otherwise there is none to
    // pass on.
    if (c.run.waited) {
        EXPECT_EQ(result.exitCode, c.run.exitCode);
    }
    ASSERT_EQ(rig.processes.shellExecs.size(), 1u);
    EXPECT_EQ(rig.processes.shellExecs[0].parameters, std::string("/d /c") + kRemoveText);
    EXPECT_EQ(rig.processes.shellExecs[0].program, "C:\\WINDOWS\\system32\\cmd.exe");
}

// Only 0 gives Deleted and only 1060 gives NotInstalled; the other codes here give Failed, 1072
// among them. started and waited come before the code: {true, false, 0} is Unconfirmed and {false,
// false, 0} is NotStarted, although both carry a 0.
INSTANTIATE_TEST_SUITE_P(
    ExitCodes, RemoveServiceOutcomes,
    testing::Values(RemoveCase{"Deleted", {true, true, 0}, RemoveServiceOutcome::Deleted},
                    RemoveCase{"NotInstalled", {true, true, 1060}, RemoveServiceOutcome::NotInstalled},
                    RemoveCase{"AccessDenied", {true, true, 5}, RemoveServiceOutcome::Failed},
                    RemoveCase{"MarkedForDeletion", {true, true, 1072}, RemoveServiceOutcome::Failed},
                    RemoveCase{"WineStyleFailure", {true, true, 1}, RemoveServiceOutcome::Failed},
                    RemoveCase{"InterpreterNotStarted", {false, false, 0}, RemoveServiceOutcome::NotStarted},
                    RemoveCase{"NoProcessToWaitFor", {true, false, 0}, RemoveServiceOutcome::Unconfirmed}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

TEST(StartAndWait, StartsThenWaitsForThatProcess) {
    Rig rig;
    // A distinct process id, so that "wait: 777" in the log proves the wait was for the process
    // just started.
    rig.processes.startPid = 777;
    StartAndWait(rig.ports, "\"C:\\WINDOWS\\system32\\taskkill.exe\" /im \"x.exe\" /f", WindowStyle::Hidden);
    ASSERT_EQ(rig.processes.started.size(), 1u);
    EXPECT_EQ(rig.processes.started[0].commandLine, "\"C:\\WINDOWS\\system32\\taskkill.exe\" /im \"x.exe\" /f");
    EXPECT_EQ(rig.processes.started[0].style, WindowStyle::Hidden);
    const EventLog expected = {"start: \"C:\\WINDOWS\\system32\\taskkill.exe\" /im \"x.exe\" /f", "wait: 777"};
    EXPECT_EQ(rig.log, expected);
}

TEST(StartAndWait, StartFailureReachesTheCaller) {
    Rig rig;
    rig.processes.failStart = true;
    // Caught by hand because the description is checked as well as the type. FAIL leaves the test
    // if nothing was thrown.
    try {
        StartAndWait(rig.ports, "missing.exe", WindowStyle::Hidden);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.Description(), "File not found");
    }
    // No "wait" entry follows: the error leaves before any wait.
    EXPECT_EQ(rig.log, EventLog{"start: missing.exe"});
}

}  // namespace
}  // namespace zd
