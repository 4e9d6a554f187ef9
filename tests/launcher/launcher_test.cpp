// The welcome dialog's Setup button and Quit question.
#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/pins.h"
#include "package/sha256.h"

#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"

namespace zd {
namespace {

class FakeWelcome : public WelcomeView {
public:
    explicit FakeWelcome(test::EventLog& log) : log_(log) {}
    void DisableAndHide() override { log_.push_back("welcome: hidden"); }
    void EnableAndShow() override { log_.push_back("welcome: shown"); }
    void ShowWizard() override { log_.push_back("wizard"); }

private:
    test::EventLog& log_;
};

// A distribution folder with a space in its name and the prerequisite
// installer in it, and the Windows folder's Temp; a developer build (no
// digests).
struct Fixture {
    test::EventLog log;
    test::TempArea area;
    test::FakeShell shell{{}};
    test::FakeProcesses processes{&log};
    test::FakeSystemInfo system;
    test::FakeUi ui{&log};
    test::FakeClock clock;
    Ports ports{area.Fs(), shell, processes, system, ui, clock};
    FakeWelcome view{log};
    std::string installer;
    std::string temp;
    Fixture() {
        system.sourceFolder = area.Path("Zedozivu dist");
        system.windowsDirectory = area.Path("Windows");
        temp = system.windowsDirectory + "\\Temp";
        area.MakeFolder(system.sourceFolder + "\\files");
        area.MakeFolder(temp);
        installer = system.sourceFolder + "\\files\\setup.exe";
        area.WriteFile(installer, std::string("MZ the released prerequisite ") + std::string(100000, 'p'));
    }
    // The first private folder's name, and the copy in it.
    std::string Private(int n = 0) const { return temp + "\\ZedozivuPrerequisite.0." + std::to_string(n); }
};

// A program that carries the digests of its distribution's files.
struct PinnedFixture : Fixture {
    PinnedFixture() {
        system.pins.archive = ToHex(Sha256Of("diDA.GZ"));
        system.pins.prerequisite = ToHex(Sha256Of(area.ReadFile(installer)));
        system.pins.pinnedBuild = true;
    }
};

// The installer runs from a copy in a new folder that only administrators
// may open, in that folder, with its temporary files in a subfolder of the
// same kind; all of it, with whatever the installer left, goes before the
// wizard opens. A developer build copies without checking.
TEST(SetupButton, RunsACopyInItsPrivateFolderWithItsOwnTempThenOpensTheWizard) {
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "developer build");
        PinnedFixture f;
        if (!pinned) f.system.pins = {};
        f.processes.startPid = 77;
        std::vector<std::string> privateAtStart;
        f.processes.failStartOf = [&](const std::string&) {
            // The installer leaves files in its temporary folder.
            privateAtStart = f.area.List(f.Private());
            f.area.MakeFolder(f.Private() + "\\Temp\\unpacked");
            f.area.WriteFile(f.Private() + "\\Temp\\unpacked\\left.dll", "left behind");
            return false;
        };
        RunSetupButton(f.ports, f.view);
        ASSERT_EQ(f.processes.started.size(), 1u);
        const auto& run = f.processes.started[0];
        const std::string expected = "\"" + f.Private() + "\\setup.exe\"";
        EXPECT_EQ(run.commandLine, expected);
        EXPECT_EQ(run.style, WindowStyle::Normal);
        EXPECT_EQ(run.workingFolder, f.Private());
        ASSERT_EQ(run.environment.size(), 2u);
        EXPECT_EQ(run.environment[0].name, "TEMP");
        EXPECT_EQ(run.environment[0].value, f.Private() + "\\Temp");
        EXPECT_EQ(run.environment[1].name, "TMP");
        EXPECT_EQ(run.environment[1].value, f.Private() + "\\Temp");
        EXPECT_EQ(privateAtStart, (std::vector<std::string>{"Temp\\", "setup.exe"}));
        EXPECT_EQ(f.log, (test::EventLog{"start: " + expected, "welcome: hidden", "wait: 77", "welcome: shown",
                                         "wizard"}));
        EXPECT_TRUE(f.area.List(f.temp).empty());
        EXPECT_TRUE(f.ui.messages.empty());
    }
}

TEST(SetupButton, InstallerThatCannotStartIsNamedThenTheWizardOpens) {
    Fixture f;
    f.processes.failStart = true;
    RunSetupButton(f.ports, f.view);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    const auto& m = f.ui.messages[0];
    EXPECT_NE(m.text.find(f.installer), std::string::npos) << m.text;
    EXPECT_EQ(m.title, "Zedozivu Suite Setup");
    EXPECT_EQ(m.icon, MessageIcon::Exclamation);
    EXPECT_EQ(m.buttons, MessageButtons::Ok);
    EXPECT_TRUE(f.processes.waitedFor.empty());
    EXPECT_EQ(f.log.back(), "wizard");
    EXPECT_EQ(f.log[f.log.size() - 2], "welcome: shown");
    EXPECT_TRUE(f.area.List(f.temp).empty());
}

TEST(SetupButton, MissingInstallerOfADeveloperBuildIsNamedThenTheWizardOpens) {
    Fixture f;
    f.area.Fs().DeleteFile(f.installer, true);
    RunSetupButton(f.ports, f.view);
    EXPECT_TRUE(f.processes.started.empty());
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_NE(f.ui.messages[0].text.find(f.installer), std::string::npos) << f.ui.messages[0].text;
    EXPECT_EQ(f.log.back(), "wizard");
    EXPECT_TRUE(f.area.List(f.temp).empty());
}

TEST(SetupButton, PinnedInstallerRunsFromACheckedCopyThatGoesAfterwards) {
    PinnedFixture f;
    // A folder of the first name, made before by someone else, is passed over.
    const std::string squatted = f.Private(0);
    f.area.MakeFolder(squatted);
    f.area.WriteFile(squatted + "\\setup.exe", "planted");
    std::string copyAtStart;
    f.processes.failStartOf = [&](const std::string& line) {
        const std::string path = line.substr(1, line.size() - 2);  // the quotes off
        if (f.area.Fs().FileExists(path)) copyAtStart = f.area.ReadFile(path);
        return false;
    };
    // The copy and its folder are gone before the wizard opens.
    struct Welcome : FakeWelcome {
        Welcome(test::EventLog& log, test::TempArea& area, std::string temp)
            : FakeWelcome(log), area_(area), temp_(std::move(temp)) {}
        void ShowWizard() override {
            FakeWelcome::ShowWizard();
            entriesAtWizard = area_.List(temp_).size();
        }
        test::TempArea& area_;
        std::string temp_;
        std::size_t entriesAtWizard = 99;
    } welcome(f.log, f.area, f.temp);
    RunSetupButton(f.ports, welcome);
    EXPECT_EQ(welcome.entriesAtWizard, 1u);  // the squatter's only
    ASSERT_EQ(f.processes.started.size(), 1u);
    const std::string expected = "\"" + f.Private(1) + "\\setup.exe\"";
    EXPECT_EQ(f.processes.started[0].commandLine, expected);
    EXPECT_EQ(f.processes.started[0].workingFolder, f.Private(1));
    EXPECT_EQ(copyAtStart, f.area.ReadFile(f.installer));
    EXPECT_EQ(f.log, (test::EventLog{"start: " + expected, "welcome: hidden", "wait: 4242", "welcome: shown", "wizard"}));
    // The copy and its folder are gone; the squatter's folder is untouched.
    EXPECT_EQ(f.area.List(f.temp), std::vector<std::string>{"ZedozivuPrerequisite.0.0\\"});
    EXPECT_EQ(f.area.ReadFile(squatted + "\\setup.exe"), "planted");
    EXPECT_TRUE(f.ui.messages.empty());
}

// A build made with digests that cannot read the installer's refuses Setup
// instead of running it unchecked.
TEST(SetupButton, PinnedBuildThatCannotReadItsPinRunsNothingAndTheWizardStaysClosed) {
    PinnedFixture f;
    f.system.pins.prerequisite.clear();
    RunSetupButton(f.ports, f.view);
    EXPECT_TRUE(f.processes.started.empty());
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, PinUnreadableText(f.installer));
    EXPECT_EQ(f.ui.messages[0].text,
              "This setup was released with checksums of its files, but the one for '" + f.installer +
                  "' cannot be read, so the file was not used and nothing was changed. Get the setup again from its "
                  "publisher.");
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "wizard"), 0);
    EXPECT_TRUE(f.area.List(f.temp).empty());
}

TEST(SetupButton, PinnedInstallerThatDiffersIsNotRunAndTheWizardStaysClosed) {
    PinnedFixture f;
    f.area.WriteFile(f.installer, "MZ something else");
    RunSetupButton(f.ports, f.view);
    EXPECT_TRUE(f.processes.started.empty());
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, NotTheReleasedFileText(f.installer));
    EXPECT_EQ(f.ui.messages[0].title, "Zedozivu Suite Setup");
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "wizard"), 0);
    EXPECT_TRUE(f.area.List(f.temp).empty());
}

TEST(QuitButton, AsksAndAnswers) {
    for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
        Fixture f;
        f.ui.answers.push_back(answer);
        EXPECT_EQ(ConfirmQuit(f.ports), answer == MessageAnswer::Yes);
        ASSERT_EQ(f.ui.messages.size(), 1u);
        EXPECT_EQ(f.ui.messages[0].text, "Do you want to exit Zedozivu Anti-Malware Setup?");
        EXPECT_EQ(f.ui.messages[0].title, "Zedozivu Suite Setup");
        EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Question);
        EXPECT_EQ(f.ui.messages[0].buttons, MessageButtons::YesNo);
    }
}

}  // namespace
}  // namespace zd
