// The wizard pages' decisions: the free-space and existence tests of Next,
// trimming, the page change, the option reset, Finish enabling and the
// agreement loading.
#include "setup/wizard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "platform/error.h"
#include "platform/text.h"
#include "product/texts.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"

namespace zd {
namespace {

// Folders, drives with their available space, and files with contents.
class StubFs : public FileSystem {
public:
    // Paths are matched as exact strings, with no trimming or case folding. A path that reaches
    // these sets with blanks around it is not found, which is how the trimming test notices a
    // missed trim.
    std::set<std::string> folders;
    std::set<std::string> files;
    std::map<std::string, std::uint64_t> space;  // drive root -> bytes; missing: not ready
    std::vector<std::string> spaceAsked;

    bool FileExists(const std::string& p) override { return files.count(p) > 0; }
    bool FolderExists(const std::string& p) override { return folders.count(p) > 0; }
    // The wizard's decisions only query the file system. A call that would create, delete, move or
    // open something throws, so it cannot pass unnoticed.
    void CreateFolder(const std::string&) override { throw Error("unexpected"); }
    void DeleteFile(const std::string&, bool) override { throw Error("unexpected"); }
    void DeleteFolder(const std::string&, bool) override { throw Error("unexpected"); }
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string&) override { throw Error("unexpected"); }
    void MoveFile(const std::string&, const std::string&) override { throw Error("unexpected"); }
    std::vector<std::string> FilesIn(const std::string&) override { return {}; }
    void SetNormalAttributes(const std::string&) override {}
    std::uint64_t AvailableSpace(const std::string& root) override {
        // Recorded before the lookup, so a question about a drive that is not ready is kept as
        // well.
        spaceAsked.push_back(root);
        const auto it = space.find(root);
        if (it == space.end()) throw Error("The device is not ready.");
        return it->second;
    }
    std::unique_ptr<InputFile> OpenRead(const std::string&) override { throw Error("unexpected"); }
    std::unique_ptr<OutputFile> OpenAppend(const std::string&) override { throw Error("unexpected"); }
};

// The wizard window's controls as plain state.
class FakeWizard : public WizardView {
public:
    // The default path exists in Fixture's file system, so a test that changes nothing gets
    // through Next.
    std::string path = "C:\\Program Files";
    std::string display;
    // Tells a display that was never set from one set to an empty text, which is the valid outcome
    // for a blank path.
    bool displaySet = false;
    bool desk = false, startMenu = false, bootStart = false;
    bool read = false;
    bool installEnabled = false;
    bool optionsPage = false;

    std::string PathText() override { return path; }
    // Writes to display and leaves path alone, so a test can see that trimming affects what is
    // shown and not what was typed.
    void SetPathDisplay(const std::string& text) override {
        display = text;
        displaySet = true;
    }
    // Checks the three options only. The agreement box and the install button are not touched,
    // which the Back and Next test relies on.
    void SetOptionsChecked() override { desk = startMenu = bootStart = true; }
    void ShowOptionsPage() override { optionsPage = true; }
    void ShowAgreementPage() override { optionsPage = false; }
    bool ReadChecked() override { return read; }
    void SetInstallEnabled(bool enabled) override { installEnabled = enabled; }
};

// Starts from the case in which Next succeeds: the folder exists and its drive has ample space. A
// test then changes the one thing it is about.
struct Fixture {
    StubFs fs;
    test::FakeUi ui;
    test::FakeShell shell{{}};
    test::FakeProcesses processes;
    test::FakeSystemInfo system;
    test::FakeClock clock;
    Ports ports{fs, shell, processes, system, ui, clock};
    FakeWizard view;
    Fixture() {
        fs.folders = {"C:\\Program Files", "C:\\"};
        fs.files = {"C:\\a file.txt"};
        fs.space["C:\\"] = 50'000'000'000ULL;
    }
    void Next() { WizardNext(ports, view); }
};

// The limit is 2000 * 1024 = 2,048,000 bytes and is itself enough; one byte less is not. The
// largest 64-bit value guards against a narrowing or signed conversion that would turn a huge
// drive into a full one.
TEST(WizardSpace, ThresholdIsTwoThousandKilobytes) {
    EXPECT_FALSE(EnoughSpace(0));
    EXPECT_FALSE(EnoughSpace(2'047'999));
    EXPECT_TRUE(EnoughSpace(2'048'000));
    EXPECT_TRUE(EnoughSpace(2'048'001));
    EXPECT_TRUE(EnoughSpace(UINT64_MAX));
}

// A root needs a letter, a colon and a backslash, and keeps the letter's case. "C:" is too short,
// "C:Program Files" lacks the backslash, "1:\x" has no letter and a share has no drive; each of
// them gives an empty root.
TEST(WizardDriveRoot, FirstThreeCharactersNameTheDrive) {
    struct Case {
        const char* path;
        const char* root;
    } cases[] = {
        {"C:\\Program Files", "C:\\"}, {"d:\\", "d:\\"},   {"C:\\", "C:\\"}, {"C:", ""},
        {"C:Program Files", ""},       {"\\\\server\\share", ""}, {"", ""},   {"1:\\x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DriveRootOf(c.path), c.root) << c.path;
}

TEST(WizardNext, ExistingFolderLeadsToTheOptionsPageWithOptionsChecked) {
    Fixture f;
    f.Next();
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_TRUE(f.view.optionsPage);
    EXPECT_TRUE(f.view.desk && f.view.startMenu && f.view.bootStart);
    EXPECT_EQ(f.view.display, "C:\\Program Files");
    // The drive is asked once, by its root "C:\" and not by the full path.
    EXPECT_EQ(f.fs.spaceAsked, std::vector<std::string>{"C:\\"});
}

// Runs the byte limit through the whole Next step. 2,047,999 bytes stop it with a message, while
// 2,048,000 let it reach the options page.
TEST(WizardNext, SpaceBoundary) {
    struct Case {
        std::uint64_t bytes;
        bool passes;
    } cases[] = {{2'047'999, false}, {2'048'000, true}, {1'023, false}, {0, false}};
    for (const Case& c : cases) {
        Fixture f;
        f.fs.space["C:\\"] = c.bytes;
        f.Next();
        EXPECT_EQ(f.view.optionsPage, c.passes) << c.bytes;
        if (!c.passes) {
            ASSERT_EQ(f.ui.messages.size(), 1u) << c.bytes;
            EXPECT_EQ(f.ui.messages[0].text, "Minimum disk space reqirement is 2.0 MegaBytes.");
            EXPECT_EQ(f.ui.messages[0].title, "Setup");
            EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Critical);
            EXPECT_EQ(f.ui.messages[0].buttons, MessageButtons::Ok);
            // Nothing else changes: no path display, no options.
            EXPECT_FALSE(f.view.displaySet);
            EXPECT_FALSE(f.view.desk || f.view.startMenu || f.view.bootStart);
        }
    }
}

// Both tests would fail for this path, yet only the space message appears. The step ends there,
// before the path display is set.
TEST(WizardNext, SpaceTestComesBeforeTheExistenceTest) {
    Fixture f;
    f.fs.space["C:\\"] = 100;
    f.view.path = "C:\\No Such Folder";
    f.Next();
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, "Minimum disk space reqirement is 2.0 MegaBytes.");
    EXPECT_FALSE(f.view.displaySet);
}

// Different causes share one message. A drive that cannot be queried or named does not count as
// one with too little space, and the error thrown for E: must not escape from Next; such paths go
// on to fail the existence test.
TEST(WizardNext, PathsThatDoNotNameAFolder) {
    const char* paths[] = {
        "C:\\No Such Folder",  // missing
        "C:\\a file.txt",      // a file, not a folder
        "E:\\Program Files",   // a drive that is not ready
        "\\\\server\\share",   // no drive
        "",                    // nothing typed
        "   ",                 // blanks only
        "C:",                  // too short to name a drive root
    };
    for (const char* path : paths) {
        Fixture f;
        f.view.path = path;
        f.Next();
        ASSERT_EQ(f.ui.messages.size(), 1u) << path;
        EXPECT_EQ(f.ui.messages[0].text, "Provided path does not exist!") << path;
        EXPECT_EQ(f.ui.messages[0].title, "Setup");
        EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Critical);
        EXPECT_FALSE(f.view.optionsPage) << path;
        EXPECT_FALSE(f.view.desk || f.view.startMenu || f.view.bootStart) << path;
        // The path display is set in this outcome too, trimmed.
        EXPECT_TRUE(f.view.displaySet) << path;
        EXPECT_EQ(f.view.display, TrimBlanks(path)) << path;
    }
}

TEST(WizardNext, BlanksAroundThePathAreTrimmedForTheTestsAndTheDisplay) {
    Fixture f;
    f.fs.space.clear();
    // 3,000,000 bytes lie above the limit of 2,048,000, so the step passes only if the root was
    // taken from the trimmed path.
    f.fs.space["C:\\"] = 3'000'000;
    f.view.path = "   C:\\Program Files  ";
    f.Next();
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_TRUE(f.view.optionsPage);
    EXPECT_EQ(f.view.display, "C:\\Program Files");
    EXPECT_EQ(f.fs.spaceAsked, std::vector<std::string>{"C:\\"});
    // PathBox itself keeps what was typed: the install procedure takes it as is.
    EXPECT_EQ(f.view.path, "   C:\\Program Files  ");
}

// Options cleared by the user do not survive going back: the next successful Next checks all three
// again.
TEST(WizardNext, OptionsAreCheckedAgainOnEveryArrival) {
    Fixture f;
    f.Next();
    f.view.desk = false;
    f.view.bootStart = false;
    WizardBack(f.view);
    EXPECT_FALSE(f.view.optionsPage);
    f.Next();
    EXPECT_TRUE(f.view.optionsPage);
    EXPECT_TRUE(f.view.desk && f.view.startMenu && f.view.bootStart);
}

// In contrast to the options, the agreement box and the button it enables keep their state while
// the pages change.
TEST(WizardNext, AgreementBoxAndFinishSurviveBackAndNext) {
    Fixture f;
    f.Next();
    f.view.read = true;
    WizardReadClicked(f.view);
    EXPECT_TRUE(f.view.installEnabled);
    WizardBack(f.view);
    f.Next();
    EXPECT_TRUE(f.view.read);
    EXPECT_TRUE(f.view.installEnabled);
}

// One view is used for the whole sequence, so each click has to overwrite the state left by the
// one before, in both directions.
TEST(WizardRead, FinishEnabledExactlyWhileReadIsChecked) {
    FakeWizard view;
    for (bool read : {true, false, true, false}) {
        view.read = read;
        WizardReadClicked(view);
        EXPECT_EQ(view.installEnabled, read);
    }
}

// Only a line feed without a carriage return before it gains one. In "a\r\n\nb" the first pair
// stays and the second line feed is completed; a lone carriage return is left as it is.
TEST(WizardAgreement, LineFeedsBecomeCarriageReturnLineFeed) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\nb", "a\r\nb"},     {"a\r\nb", "a\r\nb"},       {"\n", "\r\n"},   {"a\rb", "a\rb"},
        {"a\n\nb", "a\r\n\r\nb"}, {"a\r\n\nb", "a\r\n\r\nb"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WithCrLf(c.in), c.out) << c.in;
}

TEST(WizardAgreement, ReadsTheFileOfTheFilesFolderAsItIs) {
    test::TempArea area;
    area.MakeFolder(area.Path("files"));
    // Single-byte text of Windows-1252: each byte one character, in UTF-8.
    const std::string text = "Licence\r\nZ\xe9\xf6 \xa9 2001 \x80\x81\nend";
    area.WriteFile(area.Path("files\\EULA.txt"), text);
    // Both conversions show in one result: byte E9 becomes C3 A9, 80 becomes E2 82 AC, and 81,
    // which Windows-1252 leaves undefined, is carried over as C2 81 instead of being dropped. The
    // bare line feed before "end" gains its carriage return.
    EXPECT_EQ(LoadAgreement(area.Fs(), area.Folder()),
              "Licence\r\nZ\xc3\xa9\xc3\xb6 \xc2\xa9 2001 \xe2\x82\xac\xc2\x81\r\nend");
}

// An agreement without text counts as unreadable, just like a missing file, so the caller gets an
// Error and not an empty string. For the missing file the description must hold both the fixed
// message and the full path.
TEST(WizardAgreement, MissingOrEmptyFileCannotBeRead) {
    test::TempArea area;
    try {
        LoadAgreement(area.Fs(), area.Folder());
        FAIL() << "a missing agreement was read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.Description()).find(texts::kAgreementUnreadableMessage), std::string::npos);
        EXPECT_NE(std::string(e.Description()).find(area.Path("files\\EULA.txt")), std::string::npos);
    }
    // The folder is made only now, so the first attempt met neither folder nor file, while the
    // second finds a file of zero bytes.
    area.MakeFolder(area.Path("files"));
    area.WriteFile(area.Path("files\\EULA.txt"), "");
    EXPECT_THROW(LoadAgreement(area.Fs(), area.Folder()), Error);
}

}  // namespace
}  // namespace zd
