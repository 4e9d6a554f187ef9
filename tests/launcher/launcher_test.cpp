// The welcome dialog's Setup button and Quit question.
#include "launcher/launcher.h"

#include <gtest/gtest.h>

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
    test::FakeShell shell{area.Fs(), {}};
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

TEST(QuitButton, AsksAndAnswers) {
    for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
        test::FakeUi ui;
        ui.answers.push_back(answer);
        EXPECT_EQ(ConfirmQuit(ui), answer == MessageAnswer::Yes);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Do you want to exit Zedozivu Anti-Malware Setup?");
        EXPECT_EQ(ui.messages[0].title, "Zedozivu Suite Setup");
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Question);
        EXPECT_EQ(ui.messages[0].buttons, MessageButtons::YesNo);
    }
}

}  // namespace
}  // namespace zd
