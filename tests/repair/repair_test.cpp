/*
 * Runs the whole repair against a fake machine and checks what it did to files, processes,
 * shortcuts, messages and the window. The fixture prepares an archive and an install root; a test
 * arranges the rest and then calls Run, which hands RunRepair the world's ports and a recording
 * view. The view and the fakes write to one shared event log, so the order of steps can be proved
 * by comparing positions in it. Arrangements have to be made before Run, and the view exists only
 * after it. Tests of refusals and failures also check that later steps left no trace.
 */
#include "repair/repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "package/file_sets.h"
#include "package/pins.h"
#include "package/sha256.h"
#include "platform/error.h"
#include "tests/fakes/job_world.h"

namespace zd::test {
namespace {

const std::string kProgram = "Zedozivu Anti-Malware Suite.lnk";
const std::string kManual = "Zedozivu Anti-Malware User Manual.lnk";
const std::string kPrompt = "Please ensure Zedozivu Suite is closed before clicking OK.";
// Compared as a whole, so the CR LF pairs and the space at the end of the second line count too.
const std::string kRepaired =
    "Your Zedozivu's installation has been successfully repaired.\r\n"
    "Please visit our website to download and apply any recent \r\n"
    "software upgrades and signature updates that are available.\r\n"
    "\r\n"
    "Thank you.";

using Op = FaultyFileSystem::Op;

// Stands in for the repair window. Each call is kept twice: in a counter or list, for checks of
// how often and with what, and in the log, for checks of when.
class RecordingRepairView : public RepairView {
public:
    RecordingRepairView(EventLog& log, std::string root) : log_(log), root_(std::move(root)) {}
    std::string InstallRoot() override { return root_; }
    void FocusAndSelectPath() override {
        ++focused;
        log_.push_back("view: focus");
    }
    void SetNotice(const std::string& text) override {
        notices.push_back(text);
        log_.push_back("view: notice: " + text);
    }
    void SetBusy(bool busy) override {
        busyChanges.push_back(busy);
        log_.push_back(busy ? "view: busy" : "view: idle");
    }
    void EndProgram() override {
        ++ended;
        log_.push_back("view: end");
    }
    int focused = 0;
    int ended = 0;
    std::vector<std::string> notices;
    std::vector<bool> busyChanges;

private:
    // A reference to the world's log, not a copy, so that the view's entries fall between those of
    // the fakes. The world has to outlive the view.
    EventLog& log_;
    std::string root_;
};

// The name a row's member has in its folder once the extraction is done.
std::string FinalName(const FileSetRow& row) {
    // The final name wins because a member that has one is extracted under its temporary name and
    // renamed afterwards: the main program is created as "Zedozivu +.836" and ends as "Zedozivu
    // +.exe". Without a final name the temporary one stays, and without both the member keeps its
    // name from the archive.
    if (!row.finalName.empty()) return std::string(row.finalName);
    if (!row.tempName.empty()) return std::string(row.tempName);
    return std::string(row.memberName);
}

class RepairTest : public ::testing::Test {
protected:
    // Only the install root is made, not the product folder in it. A test that does nothing more
    // therefore runs the repair on a missing installation; writing a file into w.Product() turns
    // it into an existing one.
    void SetUp() override {
        w.WriteArchive();
        w.area.MakeFolder(w.Root());
    }

    void Run(const std::string& root) {
        view = std::make_unique<RecordingRepairView>(w.log, root);
        RunRepair(w.ports, *view);
    }

    // Finds the first entry that begins with the prefix; rfind with position 0 matches at the
    // start only. When there is none, the test is marked as failed here, because the npos returned
    // is the largest value and would pass as a later step in a comparison.
    std::size_t At(const std::string& prefix) {
        for (std::size_t i = 0; i < w.log.size(); ++i) {
            if (w.log[i].rfind(prefix, 0) == 0) return i;
        }
        ADD_FAILURE() << "not in the log: " << prefix;
        return std::string::npos;
    }
    bool Logged(const std::string& prefix) {
        return std::any_of(w.log.begin(), w.log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

    // Every member of the set stands in the folder under its final name, and
    // no temporary name is left.
    void ExpectSetIn(std::int16_t code, const std::string& folder) {
        const auto rows = FileSetRows(code);
        // FileSetRows may have no rows for a code. The assertion leaves only this helper, not the
        // calling test, but it keeps the loop from using an empty result.
        ASSERT_TRUE(static_cast<bool>(rows));
        for (const FileSetRow& row : *rows) {
            EXPECT_TRUE(w.File(folder + "\\" + FinalName(row))) << code << ": " << FinalName(row);
            // Without a final name the temporary name is the one the file keeps, so its absence
            // can be demanded only for rows that were renamed.
            if (!row.finalName.empty()) {
                EXPECT_FALSE(w.File(folder + "\\" + std::string(row.tempName))) << code << ": " << row.tempName;
            }
        }
    }

    // Builds the expected kill commands in the order the repair has to start them, since the tests
    // compare whole lists. The tool is named by its full path on the world's drive, and the image
    // names are quoted because some contain a space, as in /im "Zedozivu +.exe" /f.
    std::vector<std::string> KillLines() {
        const std::string taskkill = "\"" + w.Drive() + "\\WINDOWS\\system32\\taskkill.exe\" /im ";
        std::vector<std::string> out;
        for (const char* image : {"AcroRd32.exe", "qvDeletionAgent.exe", "ZedozivuUpdater.exe", "qvMEV.exe",
                                  "qvOSGuardScan.exe", "qvSafeWebNav.exe", "Zedozivu +.exe", "Zedozivu Suite.exe",
                                  "ZedozivuOSGuard.exe", "InfoBox.exe"}) {
            out.push_back(taskkill + "\"" + image + "\" /f");
        }
        return out;
    }

    // The kill commands and the main program share this list; after a full repair it holds eleven
    // lines, with the program last.
    std::vector<std::string> StartedLines() {
        std::vector<std::string> out;
        for (const auto& s : w.processes.started) out.push_back(s.commandLine);
        return out;
    }

    // Checks the common end of a failed repair: a critical message as the last one shown, the
    // program ended once, and nothing logged after that. An empty description accepts any text.
    // Must be called after Run, as it uses the view.
    void ExpectFailureEnd(const std::string& description) {
        ASSERT_FALSE(w.ui.messages.empty());
        const FakeUi::Message& m = w.ui.messages.back();
        EXPECT_EQ(m.title, "Repair");
        EXPECT_EQ(m.icon, MessageIcon::Critical);
        EXPECT_EQ(m.buttons, MessageButtons::Ok);
        if (!description.empty()) {
            ASSERT_GE(m.text.size(), description.size());
            // Compares the end of the message only, because the description follows a fixed
            // introduction. For "Disk full" these are the last nine characters.
            EXPECT_EQ(m.text.substr(m.text.size() - description.size()), description) << m.text;
        }
        EXPECT_EQ(view->ended, 1);
        EXPECT_EQ(w.log.back(), "view: end");
        // Nothing after the failure: no success message, no main program.
        EXPECT_FALSE(Logged("message: Zedozivu Repair: "));
        // Ten kill commands are the most that can have run before a failure; after all ten, the
        // main program would be the eleventh process.
        EXPECT_LE(w.processes.started.size(), 10u);
        EXPECT_EQ(w.ui.busy, false);  // the pointer is given back for the message
    }

    // Declared before the view, so it is destroyed after it and the view's reference to the log
    // stays valid.
    JobWorld w;
    std::unique_ptr<RecordingRepairView> view;
};

TEST_F(RepairTest, RepairsAnExistingInstallation) {
    // Two files that the archive brings, with content that must go, and one that it does not
    // bring, which must stay.
    w.Write(w.Product() + "\\Alarm.WAV", "old content");
    w.Write(w.Product() + "\\Zedozivu +.exe", "old program");
    w.Write(w.Product() + "\\user.cfg", "kept");
    // The repair never creates the x86 folder, so it has to exist here for its set to be written.
    w.area.MakeFolder(w.X86());
    Run(w.Root());

    // Processes: the ten kills in order, then the main program; all hidden.
    std::vector<std::string> expected = KillLines();
    expected.push_back(w.Product() + "\\Zedozivu +.exe");  // as the desktop's user
    EXPECT_EQ(StartedLines(), expected);
    for (const auto& s : w.processes.started) EXPECT_EQ(s.style, WindowStyle::Hidden) << s.commandLine;
    // The repair starts its processes directly and does not wait for them to end.
    EXPECT_TRUE(w.processes.shellExecs.empty());
    EXPECT_TRUE(w.processes.waitedFor.empty());

    // Messages: the prompt and the success text.
    ASSERT_EQ(w.ui.messages.size(), 2u);
    EXPECT_EQ(w.ui.messages[0].text, kPrompt);
    EXPECT_EQ(w.ui.messages[0].title, "Repair");
    EXPECT_EQ(w.ui.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(w.ui.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(w.ui.messages[1].text, kRepaired);
    EXPECT_EQ(w.ui.messages[1].title, "Zedozivu Repair");
    EXPECT_EQ(w.ui.messages[1].icon, MessageIcon::Information);
    EXPECT_EQ(w.ui.messages[1].buttons, MessageButtons::Ok);

    // The five stages.
    EXPECT_EQ(view->notices, (std::vector<std::string>{
                                 "Please Wait ...",
                                 "Please Wait ... Stage 1 of 5 is completed.",
                                 "Please Wait ... Stage 2 of 5 is completed.",
                                 "Please Wait ... Stage 3 of 5 is completed.",
                                 "Please Wait ... Stage 4 of 5 is completed.",
                                 "Please Wait ... Stage 5 of 5 is completed.",
                             }));
    EXPECT_EQ(view->focused, 0);
    // One change to busy and one back, for the pointer as for the view: a second pair or a missing
    // return would show here.
    EXPECT_EQ(w.ui.pointerChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(view->busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(view->ended, 1);
    EXPECT_EQ(w.log.back(), "view: end");

    // The files: every member under its final name, old content replaced,
    // other files left.
    ExpectSetIn(kSetProductFiles, w.Product());
    ExpectSetIn(kSetProductPrograms, w.Product());
    ExpectSetIn(kSetX86Files, w.X86());
    EXPECT_NE(w.area.ReadFile(w.Product() + "\\Alarm.WAV"), "old content");
    EXPECT_NE(w.area.ReadFile(w.Product() + "\\Zedozivu +.exe"), "old program");
    EXPECT_EQ(w.area.ReadFile(w.Product() + "\\user.cfg"), "kept");

    // All shortcuts.
    for (const std::string& link : {w.Desktop() + "\\" + kProgram, w.Desktop() + "\\" + kManual,
                                    w.ProductMenu() + "\\" + kProgram, w.ProductMenu() + "\\" + kManual,
                                    w.StartUp() + "\\" + kProgram}) {
        EXPECT_TRUE(w.File(link)) << link;
    }
    // Two links on the desktop, two in the start menu and one in the startup folder. A sixth would
    // mean that one was saved twice.
    ASSERT_EQ(w.shell.saved.size(), 5u);
    for (const auto& shortcut : w.shell.saved) EXPECT_EQ(shortcut.workingDirectory, w.Product());
}

// Takes the position of one typical entry for each step and demands that they rise strictly. A
// stage's notice has to follow the work it reports, so the first file of the next set may only
// come after it.
TEST_F(RepairTest, WorkHappensInItsStages) {
    w.Write(w.Product() + "\\Alarm.WAV");
    w.area.MakeFolder(w.X86());
    Run(w.Root());
    const std::size_t lastKill = At("start: " + KillLines().back());
    const std::size_t prompt = At("message: Repair: " + kPrompt);
    const std::size_t stage1 = At("view: notice: Please Wait ... Stage 1");
    const std::size_t pointerBusy = At("pointer: busy");
    const std::size_t viewBusy = At("view: busy");
    const std::size_t firstSet = At("fs: CreateNewFile " + w.Product() + "\\Alarm.WAV");
    const std::size_t stage2 = At("view: notice: Please Wait ... Stage 2");
    // The program is created under its temporary name, so this is the entry to look for; the name
    // with .exe appears only in the later rename.
    const std::size_t secondSet = At("fs: CreateNewFile " + w.Product() + "\\Zedozivu +.836");
    // The hold comes after the rename, since the file does not have its final name earlier, and
    // before the x86 set, so that the program cannot be exchanged while the rest of the repair
    // runs.
    const std::size_t held = At("hold: " + w.Product() + "\\Zedozivu +.exe");
    const std::size_t x86Set = At("fs: CreateNewFile " + w.X86() + "\\00B.qvm");
    const std::size_t stage3 = At("view: notice: Please Wait ... Stage 3");
    const std::size_t desktop = At("save: " + w.Desktop() + "\\" + kProgram);
    const std::size_t menu = At("save: " + w.ProductMenu() + "\\" + kProgram);
    const std::size_t startUp = At("save: " + w.StartUp() + "\\" + kProgram);
    const std::size_t stage4 = At("view: notice: Please Wait ... Stage 4");
    const std::size_t stage5 = At("view: notice: Please Wait ... Stage 5");
    const std::size_t pointerDefault = At("pointer: default");
    const std::size_t viewIdle = At("view: idle");
    // The title is part of the entry. "Zedozivu Repair" marks the success message, while the
    // prompt at the beginning is titled "Repair".
    const std::size_t success = At("message: Zedozivu Repair: ");
    const std::size_t mainProgram = At("start as the desktop's user: " + w.Product() + "\\Zedozivu +.exe");
    const std::size_t letGo = At("let go: " + w.Product() + "\\Zedozivu +.exe");
    const std::size_t end = At("view: end");
    const std::vector<std::size_t> order = {lastKill, prompt,  stage1,  pointerBusy, viewBusy, firstSet,
                                            stage2,   secondSet, held,  x86Set,      stage3,   desktop,
                                            menu,     startUp,  stage4,  stage5, pointerDefault, viewIdle,
                                            success,  mainProgram, letGo, end};
    // The number printed is the index of the later step: "step 3" means that the busy pointer did
    // not come after the notice of stage 1.
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << "step " << i;
}

// Each folder the repair writes into is opened once and held from its
// check to the repair's last write there; the product folder until the
// main program was started from it.
TEST_F(RepairTest, FoldersAreHeldFromTheirCheckToTheLastWrite) {
    w.Write(w.Product() + "\\Alarm.WAV");
    w.area.MakeFolder(w.X86());
    Run(w.Root());
    ASSERT_EQ(w.ui.messages.back().text, kRepaired);
    for (const std::string& folder : {w.Product(), w.X86()}) {
        // A second opening would mean that the folder was let go in between and might be another
        // one than the one checked.
        EXPECT_EQ(w.Entries("fs: OpenFolder " + folder).size(), 1u) << folder;
        EXPECT_TRUE(HeldUntilLastWrite(w.log, folder));
    }
    // The x86 folder is released after its last member and before the main program starts. At the
    // end the order is start, program file let go, product folder released, so the folder outlasts
    // the file held in it.
    EXPECT_TRUE(InOrder(w.log, {"fs: Rename " + w.Product() + "\\Zedozivu +.836 -> " + w.Product() + "\\Zedozivu +.exe",
                                "fs: CreateNewFile " + w.X86() + "\\00J.qvm", "fs: Release " + w.X86(),
                                "start as the desktop's user: " + w.Product() + "\\Zedozivu +.exe",
                                "let go: " + w.Product() + "\\Zedozivu +.exe", "fs: Release " + w.Product(),
                                "view: end"}));
}

TEST_F(RepairTest, MissingProductFolderIsPointedAtAndInstalledAfresh) {
    Run(w.Root());
    EXPECT_EQ(view->focused, 1);
    // At finds the first notice, the plain "Please Wait ...", so the focus has to move before the
    // repair shows anything.
    EXPECT_LT(At("view: focus"), At("view: notice: Please Wait ..."));
    ASSERT_EQ(w.ui.messages.size(), 2u);  // no message about the folder
    EXPECT_EQ(w.ui.messages[1].text, kRepaired);
    ExpectSetIn(kSetProductFiles, w.Product());
    ExpectSetIn(kSetProductPrograms, w.Product());
    EXPECT_EQ(view->ended, 1);
}

TEST_F(RepairTest, MissingX86FolderIsNotCreated) {
    w.Write(w.Product() + "\\Alarm.WAV");
    Run(w.Root());
    EXPECT_FALSE(w.Folder(w.X86()));
    EXPECT_EQ(w.ui.messages.back().text, kRepaired);
    // The opening notice and all five stages: leaving out the x86 set does not leave out its
    // stage.
    EXPECT_EQ(view->notices.size(), 6u);
    EXPECT_EQ(view->ended, 1);
}

// The repair gives an existing product folder that only administrators
// could have made, and everything in it, the administrators' list before
// it writes anything there; an x86 folder someone else owns is skipped with
// a message that names it, nothing is written or given there, and the
// repair goes on.
TEST_F(RepairTest, ProductFolderIsGivenBeforeTheFirstWriteAndAForeignX86FolderIsSkipped) {
    w.Write(w.Product() + "\\Alarm.WAV");
    w.Write(w.Product() + "\\logs\\today.log", "kept");
    w.area.MakeFolder(w.X86());
    w.Write(w.X86() + "\\theirs.dll", "theirs");
    // Marks the folder as made by another account; this has to be done before Run, which checks
    // the owner when it opens the folder.
    w.fs.foreignOwned.insert(w.X86());
    Run(w.Root());
    // The prompt, the message about the skipped folder and the success text, in this order.
    ASSERT_EQ(w.ui.messages.size(), 3u);
    EXPECT_EQ(w.ui.messages[1].text, "The folder '" + w.X86() +
                                         "' was not made by the administrators alone (it was made by another "
                                         "account); it was left as it is, and the files that belong in it were not "
                                         "written.");
    EXPECT_EQ(w.ui.messages[1].title, "Zedozivu Repair");
    EXPECT_EQ(w.ui.messages.back().text, kRepaired);
    EXPECT_EQ(w.area.List(w.X86()), std::vector<std::string>{"theirs.dll"});
    EXPECT_FALSE(Logged("fs: GiveToAdministrators " + w.X86()));

    // The first file created anywhere below the product folder. Every path in the loop, the nested
    // folder and its file included, has to be given before it, or the repair would write into a
    // tree that others can still change.
    const std::size_t firstInProduct = At("fs: CreateNewFile " + w.Product() + "\\");
    for (const std::string& path : {w.Product(), w.Product() + "\\Alarm.WAV", w.Product() + "\\logs",
                                    w.Product() + "\\logs\\today.log"}) {
        EXPECT_LT(At("fs: GiveToAdministrators " + path), firstInProduct) << path;
    }
    EXPECT_EQ(w.area.ReadFile(w.Product() + "\\logs\\today.log"), "kept");
}

TEST_F(RepairTest, MainProgramStartsInTheProductFolderWhoseAccessListWasSet) {
    w.Write(w.Product() + "\\Alarm.WAV");
    Run(w.Root());
    ASSERT_FALSE(w.processes.started.empty());
    EXPECT_EQ(w.processes.started.back().commandLine, w.Product() + "\\Zedozivu +.exe");
    // The folder is set explicitly so that the program does not inherit the one the setup was
    // started from.
    EXPECT_EQ(w.processes.started.back().workingFolder, w.Product());
    // The kill commands keep the setup's own folder.
    EXPECT_EQ(w.processes.started.front().workingFolder, "");
    EXPECT_LT(At("fs: GiveToAdministrators " + w.Product()), At("fs: CreateNewFile"));
}

// The repair's work stands when only the start of the main program fails:
// the success message, then one saying so with the reason.
TEST_F(RepairTest, MainProgramThatCannotStartFollowsTheSuccessMessage) {
    w.Write(w.Product() + "\\Alarm.WAV");
    // Both ways to start the program have to fail. With the desktop's shell alone refusing, the
    // start from the held file would succeed and there would be no message.
    w.processes.desktopShell = false;
    w.processes.failHeldStart = true;
    w.processes.failStartDescription = "Permission denied";
    Run(w.Root());
    ASSERT_GE(w.ui.messages.size(), 2u);
    const auto& last = w.ui.messages.back();
    EXPECT_EQ(w.ui.messages[w.ui.messages.size() - 2].text, kRepaired);
    EXPECT_EQ(last.text, "The main program of Zedozivu Suite could not be started.\r\n\r\nPermission denied");
    EXPECT_EQ(last.title, "Zedozivu Repair");
    EXPECT_EQ(last.icon, MessageIcon::Exclamation);
    // Checks all messages, because a failed start must not be reported as a failed repair.
    for (const auto& m : w.ui.messages) EXPECT_EQ(m.text.find("could not be repaired"), std::string::npos) << m.text;
    EXPECT_EQ(view->ended, 1);
}

// The main program starts as the desktop's user where the desktop's shell
// takes the start, else from the held file; either way it is held from
// right after the repair wrote it until the start has returned.
TEST_F(RepairTest, MainProgramStartsAsTheDesktopsUserElseFromTheHeldFile) {
    struct Case {
        bool desktopShell;
        const char* expected;  // the log line of the start that ran
    };
    for (const Case& c : {Case{true, "start as the desktop's user: "}, Case{false, "start held: "}}) {
        SCOPED_TRACE(c.expected);
        // A world of its own for each case, so that the log and the list of held files begin
        // empty.
        test::JobWorld world;
        world.WriteArchive();
        world.area.MakeFolder(world.Root());
        world.processes.desktopShell = c.desktopShell;
        const std::string program = world.Product() + "\\Zedozivu +.exe";
        std::vector<std::string> heldAtStart;
        // Looks at the held files while the success message is up. After RunRepair the list is
        // empty again, so this moment could not be checked later.
        world.ui.onMessage = [&](const test::FakeUi::Message& m) {
            if (m.text == kRepaired) heldAtStart = world.processes.held;
        };
        RecordingRepairView repairView(world.log, world.Root());
        RunRepair(world.ports, repairView);
        EXPECT_EQ(heldAtStart, std::vector<std::string>{program});
        EXPECT_TRUE(world.processes.held.empty());
        const auto started = std::find(world.log.begin(), world.log.end(), c.expected + program);
        ASSERT_NE(started, world.log.end());
        // The release has to be the very next entry: the file is held no longer than the start
        // needs it, and nothing happens between the two.
        EXPECT_EQ(*(started + 1), "let go: " + program);
        EXPECT_EQ(world.processes.started.back().workingFolder, world.Product());
        EXPECT_EQ(world.processes.started.back().style, WindowStyle::Hidden);
        EXPECT_EQ(world.ui.messages.back().text, kRepaired);
    }
}

TEST(StartMainProgram, SaysWhichWayRan) {
    for (const bool shell : {true, false}) {
        test::EventLog log;
        test::FakeProcesses processes(&log);
        processes.desktopShell = shell;
        test::TempArea area;
        test::FakeShell fakeShell{{}};
        test::FakeSystemInfo system;
        test::FakeUi ui;
        test::FakeClock clock;
        Ports ports{area.Fs(), fakeShell, processes, system, ui, clock};
        // The held file lives until the end of this pass, after the log was compared, so the
        // expected log has a "hold" line but no "let go".
        const auto program = processes.HoldProgramFile("C:\\P\\Zedozivu\\Zedozivu +.exe");
        EXPECT_EQ(StartMainProgram(ports, *program, "C:\\P\\Zedozivu"),
                  shell ? MainProgramStart::AsDesktopUser : MainProgramStart::FromHeldFile);
        // In the second case the refused attempt comes first, which shows that the held file is
        // used only after the desktop's shell was asked.
        const test::EventLog expected =
            shell ? test::EventLog{"hold: C:\\P\\Zedozivu\\Zedozivu +.exe",
                                   "start as the desktop's user: C:\\P\\Zedozivu\\Zedozivu +.exe"}
                  : test::EventLog{"hold: C:\\P\\Zedozivu\\Zedozivu +.exe",
                                   "start as the desktop's user: (refused) C:\\P\\Zedozivu\\Zedozivu +.exe",
                                   "start held: C:\\P\\Zedozivu\\Zedozivu +.exe"};
        EXPECT_EQ(log, expected);
    }
}

TEST_F(RepairTest, ProductFolderThatIsALinkIsRefused) {
    const std::string outside = w.area.Path("outside");
    w.Write(outside + "\\Alarm.WAV", "not ours");
    if (!w.area.MakeSeenLink(w.Product(), outside)) {
        GTEST_SKIP() << "no folder link can be made here";
    }
    Run(w.Root());
    const std::string& text = w.ui.messages.back().text;
    EXPECT_EQ(text.rfind("Zedozivu Suite could not be repaired.", 0), 0u) << text;
    EXPECT_NE(text.find("'" + w.Product() + "'"), std::string::npos) << text;
    // The link's target also has an Alarm.WAV, a name the repair would replace; its old content
    // proves that nothing was written through the link.
    EXPECT_EQ(w.area.ReadFile(outside + "\\Alarm.WAV"), "not ours");
    EXPECT_FALSE(Logged("fs: CreateNewFile"));
    w.area.RemoveLink(w.Product());
}

// A link at the x86 folder (anyone may make one at the root of the system
// drive) no longer ends the repair: its set is skipped with a message that
// names the folder, and the shortcuts and the main program follow.
TEST_F(RepairTest, X86FolderThatIsALinkIsSkippedAndTheRepairGoesOn) {
    const std::string outside = w.area.Path("outside x86");
    // The target starts empty, so the later check for an empty listing finds any file written
    // through the link.
    w.area.MakeFolder(outside);
    if (!w.area.MakeSeenLink(w.X86(), outside)) GTEST_SKIP() << "no folder link can be made here";
    Run(w.Root());
    const std::string skipped = "The folder '" + w.X86() +
                                "' is a link to another place; it was left as it is, and the files that belong in it "
                                "were not written.";
    // Searched for by its text and not by an index, since only the last message has a fixed place
    // in this test.
    const auto m = std::find_if(w.ui.messages.begin(), w.ui.messages.end(),
                                [&](const FakeUi::Message& x) { return x.text == skipped; });
    ASSERT_NE(m, w.ui.messages.end());
    EXPECT_EQ(m->title, "Zedozivu Repair");
    EXPECT_EQ(m->icon, MessageIcon::Exclamation);
    EXPECT_EQ(w.ui.messages.back().text, kRepaired);
    EXPECT_TRUE(w.area.List(outside).empty());
    // The link itself is neither removed nor replaced by a real folder.
    EXPECT_TRUE(w.area.IsLink(w.X86()));
    ExpectSetIn(kSetProductPrograms, w.Product());
    EXPECT_EQ(w.shell.saved.size(), 5u);
    EXPECT_TRUE(Logged("start as the desktop's user: " + w.Product() + "\\Zedozivu +.exe"));
    EXPECT_EQ(view->ended, 1);
    w.area.RemoveLink(w.X86());
}

// An archive that is not the released one is refused before any process is
// ended or anything is written; the message names it.
TEST_F(RepairTest, PinnedArchiveThatDiffersChangesNothing) {
    const std::string released = w.area.ReadFile(w.Archive());
    // The digest of the same content with one more byte: well formed, so it can be read, but not
    // equal to that of the archive in the world.
    w.system.pins.archive = ToHex(Sha256Of(released + "x"));
    w.system.pins.prerequisite = ToHex(Sha256Of("setup.exe"));
    Run(w.Root());
    // A single message means that not even the prompt to close the suite was shown; the archive is
    // checked before it.
    ASSERT_EQ(w.ui.messages.size(), 1u);
    EXPECT_EQ(w.ui.messages[0].text,
              "Zedozivu Suite could not be repaired.\r\n\r\n" + NotTheReleasedFileText(w.Archive()));
    EXPECT_TRUE(w.processes.started.empty());
    EXPECT_FALSE(w.Folder(w.Product()));
    EXPECT_FALSE(Logged("fs: OpenAppend"));
    EXPECT_TRUE(w.shell.saved.empty());
    EXPECT_EQ(view->ended, 1);
}

// A build made with digests that cannot read the archive's refuses like a
// different archive, instead of checking nothing.
TEST_F(RepairTest, PinnedBuildThatCannotReadItsPinChangesNothing) {
    w.system.pins = {"", ToHex(Sha256Of("setup.exe")), true};
    Run(w.Root());
    ASSERT_EQ(w.ui.messages.size(), 1u);
    EXPECT_EQ(w.ui.messages[0].text,
              "Zedozivu Suite could not be repaired.\r\n\r\n" + PinUnreadableText(w.Archive()));
    EXPECT_TRUE(w.processes.started.empty());
    EXPECT_FALSE(w.Folder(w.Product()));
    EXPECT_FALSE(Logged("fs: OpenAppend"));
    EXPECT_EQ(view->ended, 1);
}

TEST_F(RepairTest, PinnedArchiveThatMatchesRepairs) {
    // Computed from the archive the fixture wrote, so the test holds for whatever content that
    // has.
    w.system.pins.archive = ToHex(Sha256Of(w.area.ReadFile(w.Archive())));
    w.system.pins.prerequisite = ToHex(Sha256Of("setup.exe"));
    Run(w.Root());
    EXPECT_EQ(w.ui.messages.back().text, kRepaired);
    ExpectSetIn(kSetProductPrograms, w.Product());
}

TEST_F(RepairTest, TrailingBackslashIsKept) {
    const std::string root = w.Root() + "\\";
    Run(root);
    // The root already ends in a backslash and another is added, so this path has a doubled one.
    // It must reach the command line, the link target and the folder's creation unchanged. Windows
    // treats the pair as one separator, so the files are found under w.Product() in the end.
    const std::string product = root + "\\Zedozivu";
    EXPECT_EQ(view->focused, 1);
    EXPECT_EQ(w.processes.started.back().commandLine, product + "\\Zedozivu +.exe");
    ASSERT_FALSE(w.shell.saved.empty());
    EXPECT_EQ(w.shell.saved[0].target, product + "\\Zedozivu +.exe");
    EXPECT_TRUE(Logged("fs: CreateProtectedFolder " + product));
    ExpectSetIn(kSetProductFiles, w.Product());
}

TEST_F(RepairTest, MissingInstallRootFailsAtTheProductFolder) {
    const std::string root = w.area.Path("NoSuchRoot");
    // The description the file system gives for this creation.
    std::string description;
    // Makes the same creation fail beforehand to learn the system's own wording, so the test does
    // not depend on the language or text of that message.
    try {
        w.area.Fs().CreateProtectedFolder(root + "\\Zedozivu");
    } catch (const Error& e) {
        description = e.what();
    }
    // An empty description would switch off the comparison of the text in ExpectFailureEnd.
    ASSERT_FALSE(description.empty());
    // From here on the log holds only what the repair does, as the checks below need.
    w.log.clear();

    Run(root);
    // The product folder is taken before any process is ended.
    EXPECT_EQ(view->focused, 1);
    EXPECT_TRUE(StartedLines().empty());
    ASSERT_EQ(w.ui.messages.size(), 1u);
    ExpectFailureEnd(description);
    // The opening notice only: the failure comes before stage 1, which ends with the kills and the
    // prompt.
    EXPECT_EQ(view->notices, std::vector<std::string>{"Please Wait ..."});
    EXPECT_FALSE(Logged("fs: CreateNewFile"));
    EXPECT_TRUE(w.shell.saved.empty());
    // Only the last level is to be created; a missing root must not be made along the way.
    EXPECT_FALSE(w.Folder(root));
}

// Another program holds the product folder (write or delete rights granted
// before the repair opened it), or a folder somebody else could have
// changed is there: the repair stops with a message that names the folder,
// before any process is ended or anything is written or started.
TEST_F(RepairTest, ProductFolderHeldOrNotTheAdministratorsAloneStopsBeforeAnyChange) {
    struct Case {
        const char* name;
        std::function<void(JobWorld&)> arrange;
        // A function and not a string, because the message contains the product folder's path,
        // which differs from world to world.
        std::function<std::string(JobWorld&)> why;
    };
    const std::vector<Case> cases = {
        {"held by another program", [](JobWorld& jw) { jw.fs.heldByOthers.insert(jw.Product()); },
         [](JobWorld& jw) {
             return "The folder '" + jw.Product() +
                    "' cannot be used: another program is using it. Close that program and try again; nothing was "
                    "changed there.";
         }},
        {"made by another account", [](JobWorld& jw) { jw.fs.foreignOwned.insert(jw.Product()); },
         [](JobWorld& jw) {
             return "The folder '" + jw.Product() +
                    "' cannot be used: it was made by another account. The setup installs only into a folder that "
                    "administrators alone can change. Remove that folder or choose another install path; nothing "
                    "was changed.";
         }},
        {"holds a file another account made", [](JobWorld& jw) { jw.fs.foreignOwned.insert(jw.Product() + "\\Alarm.WAV"); },
         [](JobWorld& jw) {
             return "The folder '" + jw.Product() + "' cannot be used: it holds '" + jw.Product() +
                    "\\Alarm.WAV', which another account made. The setup installs only into a folder that "
                    "administrators alone can change. Remove that folder or choose another install path; nothing "
                    "was changed.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobWorld jw;
        jw.WriteArchive();
        // Makes the product folder exist and gives it a file, which the third case needs as the
        // foreign one and the end of the loop needs to see its content unchanged.
        jw.Write(jw.Product() + "\\Alarm.WAV", "old");
        c.arrange(jw);
        RecordingRepairView v(jw.log, jw.Root());
        RunRepair(jw.ports, v);
        ASSERT_EQ(jw.ui.messages.size(), 1u);
        EXPECT_EQ(jw.ui.messages[0].text, "Zedozivu Suite could not be repaired.\r\n\r\n" + c.why(jw));
        EXPECT_TRUE(jw.processes.started.empty());
        // The kinds of entry that stand for a change on disk. None may appear for any path, not
        // even giving the folder to the administrators, since the refusal has to come first.
        for (const char* change : {"fs: CreateNewFile ", "fs: DeleteFile ", "fs: Rename ", "fs: GiveToAdministrators ",
                                   "fs: CreateProtectedFolder ", "fs: SetNormalAttributes "}) {
            EXPECT_TRUE(jw.Entries(change).empty()) << change;
        }
        EXPECT_EQ(jw.area.ReadFile(jw.Product() + "\\Alarm.WAV"), "old");
        EXPECT_EQ(v.ended, 1);
    }
}

// Failures at other steps: one message with the description, then the end.
struct FailureCase {
    // Also becomes the name of the test, so it has to be unique and made of letters, digits and
    // underscores only.
    const char* name;
    std::function<void(JobWorld&)> arrange;
    std::string description;   // empty: any
    // Tells how far the repair came: 1 is the opening notice alone, 3 means that stages 1 and 2
    // were reported and the failure fell in the work of stage 3.
    std::size_t notices;       // notices shown before the failure
    std::size_t saves;         // shortcuts saved before the failure
    std::size_t kills;         // kill commands started before the failure
};

// Takes over the fixture with its world and helpers and adds the parameter, so each case gets a
// fresh world.
class RepairFailureTest : public RepairTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RepairFailureTest, EndsWithTheDescription) {
    const FailureCase& c = GetParam();
    // The x86 folder has to exist, or the cases that fail in it would never reach their step. The
    // product folder is missing, so these repairs install afresh.
    w.area.MakeFolder(w.X86());
    c.arrange(w);
    Run(w.Root());
    ExpectFailureEnd(c.description);
    EXPECT_EQ(view->notices.size(), c.notices);
    EXPECT_EQ(w.shell.saved.size(), c.saves);
    // The kills that ran, in their order, and never the main program.
    const std::vector<std::string> kills = KillLines();
    ASSERT_LE(c.kills, kills.size());
    // Compares with the first c.kills commands: none for 0, the whole list for 10. As the
    // comparison is exact, a main program started by mistake would show as an extra line.
    EXPECT_EQ(StartedLines(), std::vector<std::string>(kills.begin(), kills.begin() + static_cast<std::ptrdiff_t>(c.kills)));
}

// The three numbers of a case are its notices, saves and kills. ArchiveMissing has 2, 0, 10: all
// kills ran and stage 1 was reported before the archive was missed. The held x86 folder has 1, 0,
// 0, because folders are checked before any process is ended.
INSTANTIATE_TEST_SUITE_P(
    Steps, RepairFailureTest,
    ::testing::Values(
        FailureCase{"KillCannotStart", [](JobWorld& jw) { jw.processes.failStart = true; }, "File not found", 1, 0, 0},
        FailureCase{"X86FolderHeldByAnotherProgram", [](JobWorld& jw) { jw.fs.heldByOthers.insert(jw.X86()); },
                    "' cannot be used: another program is using it. Close that program and try again; nothing "
                    "was changed there.",
                    1, 0, 0},
        FailureCase{"ArchiveMissing",
                    [](JobWorld& jw) { jw.area.Fs().DeleteFile(jw.system.sourceFolder + "\\files\\diDA.GZ", true); },
                    "", 2, 0, 10},
        FailureCase{"MemberCannotBeWritten",
                    [](JobWorld& jw) {
                        // The fault is set on the temporary name, since that is the name the
                        // member is created under; on the name with .exe it would never fire.
                        jw.fs.Fail(Op::CreateNewFile, jw.Product() + "\\Zedozivu +.836", "Disk full");
                    },
                    "Disk full", 3, 0, 10},
        FailureCase{"X86MemberCannotBeWritten",
                    [](JobWorld& jw) { jw.fs.Fail(Op::CreateNewFile, jw.X86() + "\\00J.qvm", "Access is denied"); },
                    "Access is denied", 3, 0, 10},
        FailureCase{"StartMenuLinkCannotBeWritten",
                    [](JobWorld& jw) {
                        // Expects 3 saves: both desktop links and this one. A link counts as saved
                        // when the shell has produced its bytes, which happens before its file is
                        // created, so the one that fails is included.
                        jw.fs.Fail(Op::CreateNewFile, jw.ProductMenu() + "\\Zedozivu Anti-Malware Suite.lnk",
                                   "Access is denied");
                    },
                    "Access is denied", 4, 3, 10},
        FailureCase{"FailureWithoutDescription",
                    [](JobWorld& jw) { jw.fs.FailUnknown(Op::CreateProtectedFolder, jw.Product()); }, "", 1, 0, 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd::test
