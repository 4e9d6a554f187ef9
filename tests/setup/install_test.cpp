/*
 * Drives RunInstall through fake ports and a fake wizard and checks what the user is told, what
 * ends up on disk and in which order it happened. A test builds an InstallRig, arranges the
 * archive, folders, wizard options and scripted answers, and then calls RunInstall. The wizard
 * writes into the same event log as the ports, so one sequence shows how window changes, file
 * work, messages and started programs interleave. Arrangements have to be made before the call,
 * since the checks afterwards read only recorded calls and the files left behind.
 */
#include "setup/install.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>

#include "package/pins.h"
#include "package/sha256.h"
#include "platform/error.h"
#include "tests/fakes/job_world.h"

namespace zd {
namespace {

using test::EventLog;
using test::InOrder;

// Compared letter for letter, both in the log and in the wizard's stored notice, so the blanks
// around the dots count too.
constexpr const char* kNotice = "Please Wait ... Installation is in progress ...";
// Checked with EXPECT_EQ against the question shown when the product folder is already there, so
// the wording and the \r\n must equal the installer's text exactly.
constexpr const char* kOverride = "An installation already exist in specified path.\r\nDo you want to override it?";

// The wizard as the install procedure sees it; every call goes to the log.
class FakeWizard : public InstallView {
public:
    // Holds the log by reference, so the log has to outlive the wizard.
    explicit FakeWizard(EventLog& log) : log_(log) {}
    // The four questions about root and options leave no log entry. That lets a test compare the
    // complete list of view entries without counting how often the install asks.
    std::string InstallRoot() override { return root; }
    bool WantsLaunchAfterBoot() override { return bootStart; }
    bool WantsDesktopShortcut() override { return shortDesk; }
    bool WantsStartMenuShortcut() override { return shortStartMenu; }
    // The setters keep the latest value and also log the call: the value shows how the wizard was
    // left, the entry shows when it changed.
    void SetNotice(const std::string& text) override {
        notice = text;
        log_.push_back("view: notice: " + text);
    }
    void SetInstallEnabled(bool enabled) override {
        installEnabled = enabled;
        log_.push_back(std::string("view: Finish ") + (enabled ? "enabled" : "disabled"));
    }
    void SetWindowEnabled(bool enabled) override {
        windowEnabled = enabled;
        log_.push_back(std::string("view: window ") + (enabled ? "enabled" : "disabled"));
    }
    void ShowAgreementPageSelectPath() override { log_.push_back("view: agreement page, path selected"); }
    // Counted rather than flagged, so that a second end would show up: a completed install must
    // give 1, a failed one 0.
    void EndProgram() override {
        ++ends;
        log_.push_back("view: end");
    }

    std::string root;
    // With everything switched on, a test that sets nothing gets the full set of five links; tests
    // for fewer links switch options off.
    bool bootStart = true, shortDesk = true, shortStartMenu = true;
    std::string notice = "";
    // Both start as true, so a false afterwards can only come from the install. A true means
    // either never disabled or given back; the view entries tell the two apart.
    bool installEnabled = true, windowEnabled = true;
    int ends = 0;

private:
    EventLog& log_;
};

// The job world with an install root that exists, typed into the wizard.
struct InstallRig : test::JobWorld {
    // The log belongs to the base, which is built before this member, so the reference is valid
    // from the start.
    FakeWizard wizard{log};
    // Being a member of the derived struct, it is destroyed before the base and its test area, so
    // the handle is let go while the area still exists.
    std::shared_ptr<void> heldElsewhere;  // another program's handle, where a case makes one
    // The root has to exist on disk as well as in the wizard; otherwise RunInstall stops at
    // "Install path does not exist!" and gets no further.
    InstallRig() {
        area.MakeFolder(Root());
        wizard.root = Root();
        // The start menu's "Programs" folder exists (the world makes it).
    }
    // Comparing this whole list with an expected one also proves that the install made no other
    // logged call on the wizard.
    std::vector<std::string> ViewCalls() const { return Entries("view: "); }
    // Puts in exactly one backslash, so the folder must come without one at its end to match the
    // logged path.
    std::string LinkIn(const std::string& folder, const char* name) const { return folder + "\\" + name; }
};

// The four checks are non-fatal, so one wrong message reports every part that differs. Callers
// index into the message list, so they assert its size first.
void ExpectMessage(const test::FakeUi::Message& m, const std::string& text, const std::string& title,
                   MessageIcon icon, MessageButtons buttons) {
    EXPECT_EQ(m.text, text);
    EXPECT_EQ(m.title, title);
    EXPECT_EQ(m.icon, icon);
    EXPECT_EQ(m.buttons, buttons);
}

TEST(RunInstall, FullInstallInOrder) {
    InstallRig rig;
    // A new rig has no archive; a test that leaves this out gets the extraction failure instead.
    rig.WriteArchive();
    RunInstall(rig.ports, rig.wizard);

    // All three sets from one opening of the archive.
    EXPECT_EQ(rig.Entries("fs: OpenRead ").size(), 1u);
    const std::string menu = rig.StartMenu() + "\\Programs\\Zedozivu";
    const std::string product = rig.Product();
    // The shared front of both service commands, the one that creates the service and the one that
    // describes it.
    const std::string cmd = "shellexec: " + rig.system.systemDirectory + "\\cmd.exe /d /c SC.EXE ";
    // The list picks milestones; the log holds other entries too, such as the release of the
    // product folder. One order matters most: taskkill runs before set 7492 is renamed onto
    // "Zedozivu +.exe", because Windows does not let the file of a running program be replaced.
    // The service is created before it is described, and the restart is started before the wizard
    // ends.
    EXPECT_TRUE(InOrder(
        rig.log,
        {"pointer: busy", std::string("view: notice: ") + kNotice, "view: Finish disabled", "view: window disabled",
         "fs: CreateProtectedFolder " + product, "fs: GiveToAdministrators " + product, "fs: OpenRead " + rig.Archive(),
         "fs: Rename " + product + "\\qvMEV.089 -> " + product + "\\qvMEV.exe",  // set 5327
         "folder: AllUsersStartup", "save: " + rig.LinkIn(rig.StartUp(), "Zedozivu Anti-Malware Suite.lnk"),
         "folder: AllUsersDesktop", "save: " + rig.LinkIn(rig.Desktop(), "Zedozivu Anti-Malware Suite.lnk"),
         "save: " + rig.LinkIn(rig.Desktop(), "Zedozivu Anti-Malware User Manual.lnk"), "folder: AllUsersStartMenu",
         "fs: CreateFolder " + menu, "save: " + rig.LinkIn(menu, "Zedozivu Anti-Malware Suite.lnk"),
         "save: " + rig.LinkIn(menu, "Zedozivu Anti-Malware User Manual.lnk"),
         "start: \"" + rig.system.systemDirectory + "\\taskkill.exe\" /im \"Zedozivu +.exe\" /f",
         "fs: Rename " + product + "\\Zedozivu +.836 -> " + product + "\\Zedozivu +.exe",  // set 7492
         "pointer: default", "message: Zedozivu Anti-Malware Suite Setup: Zedozivu Suite was successfully installed.",
         cmd + "CREATE ZedozivuService DisplayName= \"Zedozivu Anti-Malware Service\" binPath= \"\\\"" +
               rig.system.systemDirectory + "\\srvstart.exe\\\" ZedozivuService -c " + rig.system.windowsDirectory +
                   "\\ZedozivuService.ini\" start= auto",
         "sleep: 591", cmd + "description ZedozivuService \"Protects your computer from threats. Executes vital "
                             "functions that are critical for Zedozivu Anti-Malware Suite to work.\"",
         "message: Zedozivu Anti-Malware Setup: Please save all work and close all programs. Windows will restart "
         "on clicking OK.",
         "start: \"" + rig.system.systemDirectory + "\\shutdown.exe\" -r -t 0", "view: end"}));

    EXPECT_EQ(rig.wizard.ends, 1);
    // True is the busy pointer and false the default one, so this allows exactly one change each
    // way.
    EXPECT_EQ(rig.ui.pointerChanges, (std::vector<bool>{true, false}));
    // The success message and the restart notice. It is an assertion because the next check
    // indexes into the list.
    ASSERT_EQ(rig.ui.messages.size(), 2u);
    ExpectMessage(rig.ui.messages[0], "Zedozivu Suite was successfully installed.", "Zedozivu Anti-Malware Suite Setup",
                  MessageIcon::Information, MessageButtons::Ok);
    // The window stays disabled to the end; the notice keeps its text.
    EXPECT_FALSE(rig.wizard.windowEnabled);
    EXPECT_FALSE(rig.wizard.installEnabled);
    EXPECT_EQ(rig.wizard.notice, kNotice);
    // One entry means that the notice was set once and never cleared or replaced.
    EXPECT_EQ(rig.Entries("view: notice").size(), 1u);
    // All three sets' product files and the five links are there.
    for (const char* f : {"Documentation.pdf", "qvMEV.exe", "Zedozivu +.exe", "InfoBox.exe"}) {
        EXPECT_TRUE(rig.area.Fs().FileExists(product + "\\" + f)) << f;
    }
    // One link in the startup folder, two on the desktop and two in the start menu: 1 + 2 + 2 = 5.
    EXPECT_EQ(rig.shell.saved.size(), 5u);
}

TEST(RunInstall, MissingInstallRoot) {
    InstallRig rig;
    rig.WriteArchive();
    // A path inside the test area at which no folder was made, though the archive itself is in
    // place.
    rig.wizard.root = rig.area.Path("Gone");
    RunInstall(rig.ports, rig.wizard);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    ExpectMessage(rig.ui.messages[0], "Install path does not exist!", "Setup", MessageIcon::Exclamation,
                  MessageButtons::Ok);
    EXPECT_EQ(rig.ui.pointerChanges, (std::vector<bool>{true, false}));
    // The page change being the sole view entry shows that the root is checked before the notice
    // is set and the window disabled, so there is nothing to give back.
    EXPECT_EQ(rig.ViewCalls(), (std::vector<std::string>{"view: agreement page, path selected"}));
    EXPECT_TRUE(InOrder(rig.log, {"message: Setup: Install path does not exist!", "pointer: default",
                                  "view: agreement page, path selected"}));
    EXPECT_TRUE(rig.Entries("fs: CreateFolder ").empty());
    EXPECT_TRUE(rig.processes.shellExecs.empty());
    // The missing root must not be created on the user's behalf.
    EXPECT_FALSE(rig.area.Fs().FolderExists(rig.area.Path("Gone")));
}

TEST(RunInstall, LeadingBlankIsNotTrimmed) {
    InstallRig rig;
    rig.WriteArchive();
    // With the blank in front this is a different path, at which no folder exists. If the install
    // trimmed it, it would find the real root and go on.
    rig.wizard.root = " " + rig.Root();  // the folder without the blank exists
    RunInstall(rig.ports, rig.wizard);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, "Install path does not exist!");
    EXPECT_EQ(rig.ViewCalls(), (std::vector<std::string>{"view: agreement page, path selected"}));
    // Looks under the root without the blank, where a trimmed path would have led.
    EXPECT_FALSE(rig.area.Fs().FolderExists(rig.Product()));
}

TEST(RunInstall, OverrideNoLeavesEverythingAsItWas) {
    InstallRig rig;
    rig.WriteArchive();
    rig.area.MakeFolder(rig.Product());
    rig.area.WriteFile(rig.Product() + "\\Zedozivu +.exe", "old");
    // Scripted reply to the override question; it must be set before RunInstall, which asks during
    // the call.
    rig.ui.answers = {MessageAnswer::No};
    RunInstall(rig.ports, rig.wizard);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    ExpectMessage(rig.ui.messages[0], kOverride, "Setup", MessageIcon::Information, MessageButtons::YesNo);
    EXPECT_EQ(rig.ui.pointerChanges, (std::vector<bool>{true, false}));
    // No view entry at all: the question comes before the notice and the disabling, so a No has
    // nothing to undo in the wizard.
    EXPECT_TRUE(rig.ViewCalls().empty());
    EXPECT_TRUE(rig.Entries("fs: OpenRead ").empty());
    // The list shows that nothing was added or removed, the next check that the one file kept its
    // content.
    EXPECT_EQ(rig.area.List(rig.Product()), std::vector<std::string>{"Zedozivu +.exe"});
    EXPECT_EQ(rig.area.ReadFile(rig.Product() + "\\Zedozivu +.exe"), "old");
}

// Where the first entry of the log that begins with one of `prefixes`
// stands, and the last; log.size() for the first when there is none.
std::size_t FirstOf(const EventLog& log, std::initializer_list<std::string> prefixes) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        for (const std::string& p : prefixes) {
            // Searching backwards from position 0 can match only at the start of the entry, so
            // this is a prefix test that does not scan the rest of the string.
            if (log[i].rfind(p, 0) == 0) return i;
        }
    }
    // One past the last index, so a step that was never logged counts as later than any that was,
    // and EXPECT_LT fails for it.
    return log.size();
}

// An earlier installation (made by an elevated setup: only the
// administrators could write it) is installed over: the folder and
// everything in it get the administrators' list before the archive is read
// and anything in the folder is written; what is not the product's stays.
TEST(RunInstall, OverrideYesInstallsOverAnEarlierInstallation) {
    InstallRig rig;
    rig.WriteArchive();
    const std::string product = rig.Product();
    // The folder mixes product files, which must be replaced, with a file and a subfolder that are
    // not in the archive and must survive.
    rig.area.MakeFolder(product + "\\data");
    rig.area.WriteFile(product + "\\Zedozivu +.exe", "old");
    rig.area.WriteFile(product + "\\Documentation.pdf", "old");
    rig.area.WriteFile(product + "\\notes.txt", "kept");
    rig.area.WriteFile(product + "\\data\\settings.ini", "kept");
    rig.ui.answers = {MessageAnswer::Yes};
    RunInstall(rig.ports, rig.wizard);
    // The override question, the success message and the restart notice.
    ASSERT_EQ(rig.ui.messages.size(), 3u);
    EXPECT_EQ(rig.ui.messages[0].text, kOverride);
    EXPECT_EQ(rig.ui.messages[1].text, "Zedozivu Suite was successfully installed.");
    EXPECT_TRUE(rig.Entries("fs: CreateProtectedFolder ").empty());  // it was there
    // Looked at, then given, before the archive is read and anything in the
    // folder is written.
    const std::size_t firstChange = FirstOf(rig.log, {"fs: OpenRead ", "fs: CreateNewFile ", "fs: DeleteFile ",
                                                      "fs: Rename ", "fs: MoveFile ", "fs: OpenAppend "});
    // The second prefix also matches entries for anything below the product folder. The check
    // therefore says that the deepest file was looked at before the first permission in the whole
    // tree was changed, so a refusal can still leave everything untouched.
    EXPECT_LT(FirstOf(rig.log, {"fs: OwnedByAdministrators " + product + "\\data\\settings.ini"}),
              FirstOf(rig.log, {"fs: GiveToAdministrators " + product}));
    // Covers the folder itself, a product file, a foreign file, a subfolder and a file within it,
    // so handing over just the top level would fail.
    for (const std::string& path : {product, product + "\\Zedozivu +.exe", product + "\\notes.txt",
                                    product + "\\data", product + "\\data\\settings.ini"}) {
        EXPECT_LT(FirstOf(rig.log, {"fs: GiveToAdministrators " + path}), firstChange) << path;
        EXPECT_FALSE(rig.area.OthersMayWrite(path)) << path;
    }
    EXPECT_EQ(rig.area.ReadFile(product + "\\notes.txt"), "kept");
    EXPECT_EQ(rig.area.ReadFile(product + "\\data\\settings.ini"), "kept");
    // Only the difference from "old" is checked, which is enough to show that the archive's file
    // took its place.
    EXPECT_NE(rig.area.ReadFile(product + "\\Zedozivu +.exe"), "old");
    EXPECT_NE(rig.area.ReadFile(product + "\\Documentation.pdf"), "old");
    EXPECT_EQ(rig.wizard.ends, 1);
}

// A product folder that somebody else could have made or changed is never
// taken over: the install stops after the override question, before it
// changes anything anywhere, with a message that names the folder and says
// why; nothing in the folder is touched. The same for a folder another
// program holds with write or delete rights.
TEST(RunInstall, ProductFolderNotTheAdministratorsAloneIsRefusedBeforeAnyChange) {
    // One way in which the product folder can be unacceptable. Both functions take the rig because
    // a case's paths are known only once its own rig exists.
    struct Case {
        const char* name;
        // Arranges the folder; false when this machine cannot make the case.
        std::function<bool(InstallRig&)> arrange;
        // What the message says after the folder's name.
        std::function<std::string(InstallRig&)> why;
    };
    // Builds the part of the message after the quoted folder name, hence the blank in front. For
    // "it was made by another account" it gives " cannot be used: it was made by another account.
    // The setup installs only ..." and so on.
    const auto refused = [](const std::string& why) {
        return " cannot be used: " + why +
               ". The setup installs only into a folder that administrators alone can change. Remove that folder "
               "or choose another install path; nothing was changed.";
    };
    // The lambdas that capture by reference use `refused`, which is declared before the table and
    // so outlives it. Open permissions and a foreign owner are separate cases that must give the
    // same reason.
    const std::vector<Case> cases = {
        {"everyone may change the folder",
         [](InstallRig& r) { r.area.OpenToEveryone(r.Product()); return true; },
         [&](InstallRig&) { return refused("it was made by another account"); }},
        {"another account owns the folder",
         [](InstallRig& r) { r.fs.foreignOwned.insert(r.Product()); return true; },
         [&](InstallRig&) { return refused("it was made by another account"); }},
        {"everyone may change a file in a subfolder",
         [](InstallRig& r) { r.area.OpenToEveryone(r.Product() + "\\data\\settings.ini"); return true; },
         [&](InstallRig& r) {
             // The message names the file deep inside rather than its folder, so the user can find
             // what has to go.
             return refused("it holds '" + r.Product() + "\\data\\settings.ini', which another account made");
         }},
        {"another account owns a file",
         [](InstallRig& r) { r.fs.foreignOwned.insert(r.Product() + "\\Zedozivu +.exe"); return true; },
         [&](InstallRig& r) { return refused("it holds '" + r.Product() + "\\Zedozivu +.exe', which another account made"); }},
        {"a link inside",
         [](InstallRig& r) {
             r.area.MakeFolder(r.area.Path("outside"));
             // The result is passed on: where the link cannot be made, the case is skipped instead
             // of failing.
             return r.area.MakeSeenLink(r.Product() + "\\elsewhere", r.area.Path("outside"));
         },
         [&](InstallRig& r) { return refused("it holds '" + r.Product() + "\\elsewhere', which is a link"); }},
        {"a file with a second name outside",
         [](InstallRig& r) {
             // Two names of one file share its content and its permissions, so handing over or
             // writing helper.dll would also change outside.dll beyond the product folder.
             r.area.WriteFile(r.area.Path("outside.dll"), "theirs");
             return r.area.MakeHardLink(r.Product() + "\\helper.dll", r.area.Path("outside.dll"));
         },
         [&](InstallRig& r) {
             return refused("it holds '" + r.Product() + "\\helper.dll', which is a file with more than one name");
         }},
        {"a pipe inside", [](InstallRig& r) { return r.area.MakePipe(r.Product() + "\\data\\pipe"); },
         [&](InstallRig& r) { return refused("it holds '" + r.Product() + "\\data\\pipe', which is a pipe or device"); }},
        {"everyone may change the install root above it",
         [](InstallRig& r) { r.area.OpenToEveryone(r.Root()); return true; },
         [](InstallRig& r) {
             // Names the root instead of the product folder: whoever may rename a folder above can
             // put another one in its place, however well the product folder itself is protected.
             return " cannot be used: other accounts than the administrators may rename or change '" + r.Root() +
                    "', a folder above it. Choose another install path, one that only administrators can change "
                    "(for example under Program Files); nothing was changed.";
         }},
        {"held by another program",
         [](InstallRig& r) { r.fs.heldByOthers.insert(r.Product()); return true; },
         [](InstallRig&) {
             // Removing the folder would not help here, so the advice is to close the other
             // program and the text is not built by `refused`.
             return std::string(" cannot be used: another program is using it. Close that program and try again; "
                                "nothing was changed there.");
         }},
        {"held by another program's handle, with delete rights, sharing everything",
         [](InstallRig& r) {
             // Kept in the rig because the handle has to stay open during RunInstall; a local
             // pointer would let it go as soon as the arrangement returned.
             r.heldElsewhere = r.area.HoldAsAnotherProgram(r.Product());
             return r.heldElsewhere != nullptr;
         },
         [](InstallRig&) {
             return std::string(" cannot be used: another program is using it. Close that program and try again; "
                                "nothing was changed there.");
         }},
    };
    for (const Case& c : cases) {
        // The checks are the same lines for every case, so a failure has to carry the case's name
        // to be told apart.
        SCOPED_TRACE(c.name);
        InstallRig rig;
        rig.WriteArchive();
        const std::string product = rig.Product();
        // Every case starts from the same accepted-looking folder. It has to be in place before
        // the arrangement, which changes these very files or adds to them.
        rig.area.MakeFolder(product + "\\data");
        rig.area.WriteFile(product + "\\Zedozivu +.exe", "old");
        rig.area.WriteFile(product + "\\data\\settings.ini", "theirs");
        // Moves on to the next case; a GTEST_SKIP here would leave the whole test and drop the
        // remaining ones.
        if (!c.arrange(rig)) {
            std::cout << "[ note ] " << c.name << ": cannot be made here, not tried\n";
            continue;
        }
        // Taken after the arrangement, so that permissions the case itself changed belong to the
        // expected state.
        const std::string before = rig.area.SecurityOf(rig.Root()) + rig.area.SecurityOf(product) +
                                   rig.area.SecurityOf(product + "\\Zedozivu +.exe");
        // Drops whatever the arrangement logged; the checks for unwanted changes below must see
        // only what RunInstall did.
        rig.log.clear();
        // The user agrees, so it is the state of the folder and not the answer that stops the
        // install.
        rig.ui.answers = {MessageAnswer::Yes};
        RunInstall(rig.ports, rig.wizard);
        ASSERT_EQ(rig.ui.messages.size(), 2u);
        // The pieces join to "The folder '<product>' cannot be used: ...", with the closing quote
        // placed here and the blank supplied by the case's text.
        EXPECT_EQ(rig.ui.messages[1].text, "Error encountered during Setup: \r\n\r\nThe folder '" + product + "'" + c.why(rig));
        EXPECT_EQ(rig.ui.messages[1].title, "Zedozivu Suite Setup");
        // Goes beyond the folder: no program started, no link saved and no service command run
        // either.
        for (const char* change : {"fs: CreateNewFile ", "fs: DeleteFile ", "fs: Rename ", "fs: GiveToAdministrators ",
                                   "fs: CreateProtectedFolder ", "fs: SetNormalAttributes ", "fs: RemoveLink ",
                                   "start: ", "save: ", "shellexec: "}) {
            EXPECT_TRUE(rig.Entries(change).empty()) << change;
        }
        EXPECT_EQ(rig.area.SecurityOf(rig.Root()) + rig.area.SecurityOf(product) +
                      rig.area.SecurityOf(product + "\\Zedozivu +.exe"),
                  before);
        EXPECT_EQ(rig.area.ReadFile(product + "\\Zedozivu +.exe"), "old");
        EXPECT_TRUE(rig.wizard.installEnabled);
        EXPECT_EQ(rig.wizard.ends, 0);
        if (rig.area.IsLink(product + "\\elsewhere")) rig.area.RemoveLink(product + "\\elsewhere");
        if (rig.area.IsLink(product + "\\data\\pipe")) rig.area.RemoveLink(product + "\\data\\pipe");
    }
}

// The product and x86 folders are each opened once and held from their
// check to the install's last write in them: the product folder through
// the kill, the pause and set 7492, the x86 folder through set 3815.
TEST(RunInstall, FoldersAreHeldFromTheirCheckToTheLastWrite) {
    InstallRig rig;
    rig.WriteArchive();
    // The x86 folder is made beforehand so that set 3815 has a place to go, which the check for
    // 00J.qvm below relies on.
    rig.area.MakeFolder(rig.X86());
    RunInstall(rig.ports, rig.wizard);
    // Success and restart only; a skipped x86 set would add a message of its own.
    ASSERT_EQ(rig.ui.messages.size(), 2u);
    // Opening it a second time would mean a moment in which the folder is not held and could be
    // exchanged after its check.
    EXPECT_EQ(rig.Entries("fs: OpenFolder " + rig.X86()).size(), 1u);
    for (const std::string& folder : {rig.Product(), rig.X86()}) EXPECT_TRUE(test::HeldUntilLastWrite(rig.log, folder));
    const std::string product = rig.Product();
    // The product folder is released only after the x86 set is written too, and before the success
    // message, which waits for the user.
    EXPECT_TRUE(test::InOrder(rig.log, {"start: \"" + rig.system.systemDirectory + "\\taskkill.exe\" /im \"Zedozivu +.exe\" /f",
                                  "fs: Rename " + product + "\\Zedozivu +.836 -> " + product + "\\Zedozivu +.exe",
                                  "fs: CreateNewFile " + rig.X86() + "\\00J.qvm", "fs: Release " + product,
                                  "message: Zedozivu Anti-Malware Suite Setup: Zedozivu Suite was successfully installed."}));
}

// A product folder that is a link is refused before anything is written;
// the failure message names it.
TEST(RunInstall, ProductFolderThatIsALinkIsRefused) {
    InstallRig rig;
    rig.WriteArchive();
    const std::string outside = rig.area.Path("outside");
    rig.area.MakeFolder(outside);
    if (!rig.area.MakeSeenLink(rig.Product(), outside)) {
        GTEST_SKIP() << "no folder link can be made here";
    }
    // Scripted in case the link counts as an existing folder and the override question is asked.
    rig.ui.answers = {MessageAnswer::Yes};
    RunInstall(rig.ports, rig.wizard);
    ASSERT_FALSE(rig.ui.messages.empty());
    // The last message is the refusal, whether or not a question came before it. Only its opening,
    // the folder's name and the word "link" are checked, not the full wording.
    const std::string& text = rig.ui.messages.back().text;
    EXPECT_EQ(text.rfind("Error encountered during Setup: \r\n\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("'" + rig.Product() + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("link"), std::string::npos) << text;
    // An empty target proves that nothing was written through the link.
    EXPECT_TRUE(rig.area.List(outside).empty());
    EXPECT_TRUE(rig.Entries("fs: OpenAppend ").empty());
    EXPECT_TRUE(rig.Entries("fs: CreateNewFile ").empty());
    rig.area.RemoveLink(rig.Product());
}

// A link at the x86 folder no longer ends the install before the service
// and the restart: the set is skipped with a message naming the folder.
TEST(RunInstall, X86FolderThatIsALinkIsSkippedAndTheInstallCompletes) {
    InstallRig rig;
    rig.WriteArchive();
    const std::string x86 = rig.X86();
    const std::string outside = rig.area.Path("outside x86");
    rig.area.MakeFolder(outside);
    if (!rig.area.MakeSeenLink(x86, outside)) GTEST_SKIP() << "no folder link can be made at " << x86;
    RunInstall(rig.ports, rig.wizard);
    // The skipped set, the success message and the restart notice.
    ASSERT_EQ(rig.ui.messages.size(), 3u);
    // An exclamation rather than the critical icon of the failure message: the install goes on
    // after it.
    ExpectMessage(rig.ui.messages[0],
                  "The folder '" + x86 +
                      "' is a link to another place; it was left as it is, and the files that belong in it were "
                      "not written.",
                  "Zedozivu Suite Setup", MessageIcon::Exclamation, MessageButtons::Ok);
    EXPECT_EQ(rig.ui.messages[1].text, "Zedozivu Suite was successfully installed.");
    EXPECT_EQ(rig.Entries("shellexec: " + rig.system.systemDirectory + "\\cmd.exe /d /c SC.EXE CREATE").size(), 1u);
    EXPECT_TRUE(InOrder(rig.log, {"start: \"" + rig.system.systemDirectory + "\\shutdown.exe\" -r -t 0", "view: end"}));
    EXPECT_TRUE(rig.area.List(outside).empty());
    // The link is still a link, so it was neither removed nor replaced by a real folder.
    EXPECT_TRUE(rig.area.IsLink(x86));
    rig.area.RemoveLink(x86);
}

// A program that carries the archive's digest refuses an archive that is
// not the released one before anything changes, naming the file; the
// released one installs as ever.
TEST(RunInstall, PinnedArchiveThatDiffersChangesNothing) {
    InstallRig rig;
    rig.WriteArchive();
    std::string released = rig.area.ReadFile(rig.Archive());
    // The digest is computed from the archive the rig has just written, so the test needs no fixed
    // value that would go stale when the archive changes.
    rig.system.pins.archive = ToHex(Sha256Of(released));
    rig.system.pins.prerequisite = ToHex(Sha256Of("setup.exe"));
    std::string tampered = released;
    // Flips the lowest bit of the middle byte, for instance 0x40 to 0x41. The length stays the
    // same, so a check of the size alone would miss it.
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
    rig.area.WriteFile(rig.Archive(), tampered);
    RunInstall(rig.ports, rig.wizard);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    // The expected text comes from the function declared with the pins, so a change of its wording
    // needs no change here.
    ExpectMessage(rig.ui.messages[0], "Error encountered during Setup: \r\n\r\n" + NotTheReleasedFileText(rig.Archive()),
                  "Zedozivu Suite Setup", MessageIcon::Critical, MessageButtons::Ok);
    EXPECT_FALSE(rig.area.Fs().FolderExists(rig.Product()));
    EXPECT_TRUE(rig.Entries("fs: CreateFolder ").empty());
    EXPECT_TRUE(rig.Entries("fs: GiveToAdministrators ").empty());
    EXPECT_TRUE(rig.Entries("fs: CreateProtectedFolder ").empty());
    EXPECT_TRUE(rig.Entries("fs: OpenAppend ").empty());
    EXPECT_TRUE(rig.processes.started.empty());
    EXPECT_TRUE(rig.processes.shellExecs.empty());
    EXPECT_TRUE(rig.shell.saved.empty());
    EXPECT_TRUE(rig.wizard.windowEnabled);

    // A second world is used because the first one's archive has been altered. Here the pin
    // matches the file, which shows that pinning alone does not stop an install.
    InstallRig again;
    again.WriteArchive();
    again.system.pins.archive = ToHex(Sha256Of(again.area.ReadFile(again.Archive())));
    again.system.pins.prerequisite = rig.system.pins.prerequisite;
    RunInstall(again.ports, again.wizard);
    ASSERT_EQ(again.ui.messages.size(), 2u);
    EXPECT_EQ(again.ui.messages[0].text, "Zedozivu Suite was successfully installed.");
}

TEST(RunInstall, NoOptionsNoShortcuts) {
    InstallRig rig;
    rig.WriteArchive();
    rig.wizard.bootStart = rig.wizard.shortDesk = rig.wizard.shortStartMenu = false;
    RunInstall(rig.ports, rig.wizard);
    // No special folder is even looked up, so a machine where the lookup fails can still install
    // without shortcuts.
    EXPECT_TRUE(rig.Entries("folder: ").empty());
    EXPECT_TRUE(rig.shell.saved.empty());
    EXPECT_TRUE(rig.area.List(rig.Desktop()).empty());
    ASSERT_EQ(rig.ui.messages.size(), 2u);
    EXPECT_EQ(rig.ui.messages[0].text, "Zedozivu Suite was successfully installed.");
    EXPECT_EQ(rig.processes.started.size(), 2u);  // kill, restart
    EXPECT_EQ(rig.wizard.ends, 1);
}

TEST(RunInstall, OnlyTheChosenShortcutsInFixedOrder) {
    InstallRig rig;
    rig.WriteArchive();
    rig.wizard.shortDesk = false;
    RunInstall(rig.ports, rig.wizard);
    // The desktop lookup drops out of the middle, and the other two keep the order they have in
    // the full install: startup, then start menu.
    EXPECT_EQ(rig.Entries("folder: "), (std::vector<std::string>{"folder: AllUsersStartup", "folder: AllUsersStartMenu"}));
}

TEST(RunInstall, ExtractionFailureGivesTheWizardBackAndFinishAsksAgain) {
    InstallRig rig;  // no archive in the files folder
    RunInstall(rig.ports, rig.wizard);

    ASSERT_EQ(rig.ui.messages.size(), 1u);
    const auto& m = rig.ui.messages[0];
    const std::string prefix = "Error encountered during Setup: \r\n\r\n";
    EXPECT_EQ(m.text.substr(0, prefix.size()), prefix);
    // The description itself is left open; only its presence after the prefix is required.
    EXPECT_GT(m.text.size(), prefix.size()) << "the failure's description follows";
    EXPECT_EQ(m.title, "Zedozivu Suite Setup");
    EXPECT_EQ(m.icon, MessageIcon::Critical);
    EXPECT_EQ(m.buttons, MessageButtons::Ok);
    // The full list of logged calls: what was disabled is enabled again in the same order, and
    // neither the notice nor the page is touched a second time.
    EXPECT_EQ(rig.ViewCalls(), (std::vector<std::string>{std::string("view: notice: ") + kNotice,
                                                         "view: Finish disabled", "view: window disabled",
                                                         "view: Finish enabled", "view: window enabled"}));
    // The message comes while the window is still disabled, so the user cannot press Finish again
    // before having answered it.
    EXPECT_TRUE(InOrder(rig.log, {"message: Zedozivu Suite Setup: " + m.text, "view: Finish enabled",
                                  "view: window enabled", "pointer: default"}));
    EXPECT_EQ(rig.ui.pointerChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.wizard.notice, kNotice);
    EXPECT_EQ(rig.wizard.ends, 0);
    EXPECT_TRUE(rig.shell.saved.empty());
    EXPECT_TRUE(rig.processes.started.empty());
    // The folder is created before the archive is opened and is not taken away again on failure,
    // which is why the second attempt below meets the override question.
    EXPECT_TRUE(rig.area.Fs().FolderExists(rig.Product()));

    // Finish again: the product folder exists now, so the question comes.
    rig.ui.answers = {MessageAnswer::No};
    RunInstall(rig.ports, rig.wizard);
    // Messages add up over both runs: one failure from the first, one question from the second.
    ASSERT_EQ(rig.ui.messages.size(), 2u);
    EXPECT_EQ(rig.ui.messages[1].text, kOverride);
}

TEST(RunInstall, ShortcutFailureGoesToTheTrap) {
    InstallRig rig;
    rig.WriteArchive();
    // The startup folder is the first one looked up with all options on, so it is the one the
    // message names.
    rig.shell.failLookup = true;
    RunInstall(rig.ports, rig.wizard);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text,
              "Error encountered during Setup: \r\n\r\nCannot find the special folder AllUsersStartup");
    EXPECT_TRUE(rig.wizard.windowEnabled);
    EXPECT_TRUE(rig.wizard.installEnabled);
    EXPECT_TRUE(rig.processes.started.empty());  // the completion did not run
    // What was extracted stays.
    EXPECT_TRUE(rig.area.Fs().FileExists(rig.Product() + "\\Documentation.pdf"));
}

TEST(RunInstall, KillToolThatCannotStartGoesToTheTrap) {
    InstallRig rig;
    rig.WriteArchive();
    // The kill tool is the first program the install starts, so the failure falls after the
    // shortcuts and before the success message.
    rig.processes.failStart = true;
    RunInstall(rig.ports, rig.wizard);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, "Error encountered during Setup: \r\n\r\nFile not found");
    // The trap gives the window back here too, so the user can try again.
    EXPECT_TRUE(rig.wizard.windowEnabled);
    EXPECT_EQ(rig.wizard.ends, 0);
    EXPECT_EQ(rig.shell.saved.size(), 5u);  // shortcuts stay
}

TEST(RunInstall, ServiceNotCreatedStillEndsTheProgramWithoutRestart) {
    InstallRig rig;
    rig.WriteArchive();
    rig.processes.failShellExecute = true;
    RunInstall(rig.ports, rig.wizard);
    // Success and the service failure; the request to save all work is not shown, since no restart
    // follows.
    ASSERT_EQ(rig.ui.messages.size(), 2u);
    EXPECT_EQ(rig.ui.messages[0].text, "Zedozivu Suite was successfully installed.");
    // The service that was not registered is said.
    EXPECT_EQ(rig.ui.messages[1].text.rfind("The service ZedozivuService could not be registered: ", 0), 0u);
    ASSERT_EQ(rig.processes.started.size(), 1u);  // the kill only, no restart
    // Identifies the one started program as the kill tool, because the count alone could also be
    // met by a restart without a kill.
    EXPECT_NE(rig.processes.started[0].commandLine.find("taskkill.exe"), std::string::npos);
    EXPECT_EQ(rig.processes.shellExecs.size(), 1u);  // create only, no description
    EXPECT_EQ(rig.wizard.ends, 1);
    EXPECT_EQ(rig.log.back(), "view: end");
}

}  // namespace
}  // namespace zd
