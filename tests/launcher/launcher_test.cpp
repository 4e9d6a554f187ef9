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
    Fixture() { system.sourceFolder = "D:\\Zedozivu dist"; }
};

TEST(SetupButton, RunsTheQuotedInstallerWaitsThenOpensTheWizard) {
    Fixture f;
    f.processes.startPid = 77;
    RunSetupButton(f.ports, f.view);
    ASSERT_EQ(f.processes.started.size(), 1u);
    // The distribution folder may hold spaces: the path is quoted.
    EXPECT_EQ(f.processes.started[0].commandLine, "\"D:\\Zedozivu dist\\files\\setup.exe\"");
    EXPECT_EQ(f.processes.started[0].style, WindowStyle::Normal);
    EXPECT_EQ(f.log, (test::EventLog{"start: \"D:\\Zedozivu dist\\files\\setup.exe\"", "welcome: hidden", "wait: 77",
                                     "welcome: shown", "wizard"}));
}

TEST(SetupButton, InstallerThatCannotStartIsNamedThenTheWizardOpens) {
    Fixture f;
    f.processes.failStart = true;
    RunSetupButton(f.ports, f.view);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    const auto& m = f.ui.messages[0];
    EXPECT_NE(m.text.find("D:\\Zedozivu dist\\files\\setup.exe"), std::string::npos) << m.text;
    EXPECT_EQ(m.title, "Zedozivu Suite Setup");
    EXPECT_EQ(m.icon, MessageIcon::Exclamation);
    EXPECT_EQ(m.buttons, MessageButtons::Ok);
    EXPECT_TRUE(f.processes.waitedFor.empty());
    EXPECT_EQ(f.log.back(), "wizard");
    EXPECT_EQ(f.log[f.log.size() - 2], "welcome: shown");
}

// A program that carries the prerequisite installer's digest copies the
// installer into a new folder only administrators may open, checks the copy
// and starts it from there; the copy and its folder go after its end.
struct PinnedFixture : Fixture {
    std::string installer;
    std::string temp;
    PinnedFixture() {
        system.sourceFolder = area.Path("dist");
        system.windowsDirectory = area.Path("Windows");
        temp = system.windowsDirectory + "\\Temp";
        area.MakeFolder(system.sourceFolder + "\\files");
        area.MakeFolder(temp);
        installer = system.sourceFolder + "\\files\\setup.exe";
        area.WriteFile(installer, std::string("MZ the released prerequisite ") + std::string(100000, 'p'));
        system.pins.archive = ToHex(Sha256Of("diDA.GZ"));
        system.pins.prerequisite = ToHex(Sha256Of(area.ReadFile(installer)));
    }
};

TEST(SetupButton, PinnedInstallerRunsFromACheckedCopyThatGoesAfterwards) {
    PinnedFixture f;
    // A folder of the first name, made before by someone else, is passed over.
    const std::string squatted = f.temp + "\\ZedozivuPrerequisite.0.0";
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
    const std::string expected = "\"" + f.temp + "\\ZedozivuPrerequisite.0.1\\setup.exe\"";
    EXPECT_EQ(f.processes.started[0].commandLine, expected);
    EXPECT_EQ(copyAtStart, f.area.ReadFile(f.installer));
    EXPECT_EQ(f.log, (test::EventLog{"start: " + expected, "welcome: hidden", "wait: 4242", "welcome: shown", "wizard"}));
    // The copy and its folder are gone; the squatter's folder is untouched.
    EXPECT_EQ(f.area.List(f.temp), std::vector<std::string>{"ZedozivuPrerequisite.0.0\\"});
    EXPECT_EQ(f.area.ReadFile(squatted + "\\setup.exe"), "planted");
    EXPECT_TRUE(f.ui.messages.empty());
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

TEST(SetupButton, UnpinnedBuildRunsTheInstallerInPlace) {
    PinnedFixture f;
    f.system.pins = {};
    RunSetupButton(f.ports, f.view);
    ASSERT_EQ(f.processes.started.size(), 1u);
    EXPECT_EQ(f.processes.started[0].commandLine, "\"" + f.installer + "\"");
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
