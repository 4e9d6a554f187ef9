/*
 * Runs the whole uninstall against a JobWorld and a recording view, then checks the folders, the
 * messages, the started processes and the order of events. Install lays down a full installation,
 * Run performs the uninstall, and the fixture's helpers read the outcome. World and view write
 * into one log, which makes the order of a message, a deletion and a view call comparable. The
 * procedure first tests for the product folder, then goes through stage 1 (service and processes),
 * 2 (x86 folder), 3 (product folder), 4 (virtual store) and 5 (links). Most tests make one step
 * fail and check that it is reported under its stage while the later stages still run.
 */
#ifdef _WIN32
#include <windows.h>
// The port's member names, not the Win32 macros of the same names.
#undef DeleteFile
#undef MoveFile
#endif

#include "uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/archive_check.h"
#include "package/extract.h"
#include "package/file_sets.h"
#include "tests/fakes/job_world.h"

namespace zd::test {
namespace {

const std::string kProgram = "Zedozivu Anti-Malware Suite.lnk";
const std::string kManual = "Zedozivu Anti-Malware User Manual.lnk";
// Used by failure messages alone. The service message, the tray prompt and the closing message
// have other titles, so this title is enough to pick the failures out.
const std::string kFailureTitle = "Zedozivu Suite Uninstall";
const std::string kSuccess = "Zedozivu Suite was successfully uninstalled. Thanks for using this software.";
const std::string kServiceDeleted = "Zedozivu Anti-Malware Service successfully uninstalled.";
const std::string kTray = "Please ensure Zedozivu's Icon is no longer in the System Tray before clicking OK.";

using Op = FaultyFileSystem::Op;

// Stands in for the uninstall window. It counts the calls and also logs them, so that a test can
// place them among the messages and file operations.
class RecordingUninstallView : public UninstallView {
public:
    RecordingUninstallView(EventLog& log, std::string root) : log_(log), root_(std::move(root)) {}
    std::string InstallRoot() override { return root_; }
    // Expected when the product folder is not found and the user is to enter another path.
    void FocusAndSelectPath() override {
        ++focused;
        log_.push_back("view: focus");
    }
    void EndProgram() override {
        ++ended;
        log_.push_back("view: end");
    }
    int focused = 0;
    int ended = 0;

private:
    // A reference to the world's own log, so the world must outlive the view.
    EventLog& log_;
    std::string root_;
};

// The stage brings its own full stop, as in "STAGE 2.". With an empty description the result is
// the fixed start of a message, which tests use as a prefix when the system supplies the rest of
// the text.
std::string FailureText(const std::string& stage, const std::string& description) {
    return "Error encountered during Zedozivu uninstall at: " + stage + "\r\n\r\n" + description;
}

class UninstallTest : public ::testing::Test {
protected:
    // A full installation: product folder, x86 folder, virtual store and all
    // the links, with read-only files where the removal must cope with them.
    void Install() {
        w.Write(w.Product() + "\\Zedozivu +.exe");
        w.Write(w.Product() + "\\a.dll");
        w.WriteReadOnly(w.Product() + "\\b.dll");
        // Lies in a subfolder, where no attributes are reset, so only a forced deletion removes
        // it.
        w.WriteReadOnly(w.Product() + "\\Data\\defs.bin");
        w.Write(w.X86() + "\\00B.qvm");
        // Read-only directly in its folder: its attributes must be set to normal before the
        // unforced deletion can succeed.
        w.WriteReadOnly(w.X86() + "\\00E.qvm");
        w.Write(w.X86() + "\\00J.qvm");
        w.Write(w.VirtualStore() + "\\settings.ini");
        w.WriteReadOnly(w.VirtualStore() + "\\cache.dat");
        w.Write(w.Desktop() + "\\" + kProgram);
        w.Write(w.Desktop() + "\\" + kManual);
        w.Write(w.ProductMenu() + "\\" + kProgram);
        w.Write(w.ProductMenu() + "\\" + kManual);
        w.Write(w.StartUp() + "\\" + kProgram);
    }

    void Run() { RunUninstall(w.ports, view); }

    // Copies the messages shown so far, in the order shown, so it is to be called after Run.
    std::vector<FakeUi::Message> FailureMessages() {
        std::vector<FakeUi::Message> out;
        for (const auto& m : w.ui.messages) {
            if (m.title == kFailureTitle) out.push_back(m);
        }
        return out;
    }

    // Position of the first log entry that starts with prefix (or npos).
    std::size_t At(const std::string& prefix) {
        for (std::size_t i = 0; i < w.log.size(); ++i) {
            // A prefix test at position 0. If nothing matches, the result is npos, the largest
            // value of its type, so an entry missing on the left side of EXPECT_LT makes that
            // check fail.
            if (w.log[i].rfind(prefix, 0) == 0) return i;
        }
        return std::string::npos;
    }

    // Covers the links that Install places, and the product's start menu folder as a whole. It is
    // also true when a test placed no links at all.
    bool AllLinksGone() {
        return !w.File(w.Desktop() + "\\" + kProgram) && !w.File(w.Desktop() + "\\" + kManual) &&
               !w.Folder(w.ProductMenu()) && !w.File(w.StartUp() + "\\" + kProgram);
    }

    // The last message shown. At least one must exist, since back() on an empty vector is
    // undefined.
    const FakeUi::Message& Closing() { return w.ui.messages.back(); }

    JobWorld w;
    // Declared after w because it takes the world's log and root: members are built in this order
    // and destroyed in reverse.
    RecordingUninstallView view{w.log, w.Root()};
};

TEST_F(UninstallTest, MissingProductFolderWarnsAndChangesNothing) {
    Install();
    // Everything else from Install stays in place, so the checks below can show that the early end
    // spares the x86 folder, the virtual store and the links.
    w.area.Fs().DeleteFolder(w.Product(), true);
    Run();
    ASSERT_EQ(w.ui.messages.size(), 1u);
    EXPECT_EQ(w.ui.messages[0].text, "Zedozivu was not found in the specified install path!");
    EXPECT_EQ(w.ui.messages[0].title, "Uninstall");
    EXPECT_EQ(w.ui.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(w.ui.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(view.focused, 1);
    EXPECT_EQ(view.ended, 0);  // the window stays for another try
    EXPECT_TRUE(w.processes.shellExecs.empty());
    EXPECT_TRUE(w.processes.started.empty());
    // The hourglass belongs to the deletion phase, which is not reached.
    EXPECT_TRUE(w.ui.pointerChanges.empty());
    EXPECT_TRUE(w.Folder(w.X86()));
    EXPECT_TRUE(w.Folder(w.VirtualStore()));
    EXPECT_TRUE(w.File(w.Desktop() + "\\" + kProgram));
    EXPECT_TRUE(w.File(w.ProductMenu() + "\\" + kProgram));
    // The window gets the focus back only after the user has dismissed the warning.
    EXPECT_LT(At("message: "), At("view: focus"));
}

TEST_F(UninstallTest, FullRemovalInOrder) {
    Install();
    // A link that is not the product's, to show at the end that the desktop is not swept as a
    // whole.
    w.Write(w.Desktop() + "\\Other.lnk");
    Run();

    // The service deletion through the command interpreter, waited for.
    ASSERT_EQ(w.processes.shellExecs.size(), 1u);
    EXPECT_EQ(w.processes.shellExecs[0].program, w.Drive() + "\\WINDOWS\\system32\\cmd.exe");
    // The /d switch keeps the interpreter from running AutoRun commands, and /c makes it end after
    // the command, so that waiting for it comes to an end.
    EXPECT_EQ(w.processes.shellExecs[0].parameters, "/d /c SC.EXE DELETE ZedozivuService");

    // The seven kill commands, in order, hidden.
    const std::string taskkill = "\"" + w.Drive() + "\\WINDOWS\\system32\\taskkill.exe\" /im ";
    std::vector<std::string> expected;
    for (const char* image : {"ZedozivuOSGuard.exe", "InfoBox.exe", "qvOSGuardScan.exe", "qvMEV.exe",
                              "ZedozivuSrvc.exe", "qvSafeWebNav.exe", "Zedozivu +.exe"}) {
        // The image name is quoted because the last one, "Zedozivu +.exe", contains a space and
        // would otherwise be split into two arguments.
        expected.push_back(taskkill + "\"" + image + "\" /f");
    }
    std::vector<std::string> lines;
    for (const auto& s : w.processes.started) {
        lines.push_back(s.commandLine);
        EXPECT_EQ(s.style, WindowStyle::Hidden) << s.commandLine;
    }
    // Comparing the whole vectors checks the number, the order and the text of the commands at
    // once.
    EXPECT_EQ(lines, expected);

    // Messages: service, tray prompt, closing success.
    ASSERT_EQ(w.ui.messages.size(), 3u);
    EXPECT_EQ(w.ui.messages[0].text, kServiceDeleted);
    EXPECT_EQ(w.ui.messages[0].title, "Zedozivu Uninstall");
    EXPECT_EQ(w.ui.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(w.ui.messages[1].text, kTray);
    EXPECT_EQ(w.ui.messages[1].title, "Uninstall");
    EXPECT_EQ(w.ui.messages[1].icon, MessageIcon::None);
    EXPECT_EQ(w.ui.messages[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(Closing().text, kSuccess);
    EXPECT_EQ(Closing().title, "Setup");
    EXPECT_EQ(Closing().icon, MessageIcon::Information);

    // Order: service, kills, prompt, hourglass, deletions, pointer back,
    // closing message, end.
    EXPECT_LT(At("shellexec: "), At("start: "));
    // A log entry for a message holds its title and then its text. The prompt has to follow the
    // kill commands, since it asks the user to check that the tray icon is gone.
    EXPECT_LT(At("start: "), At("message: Uninstall: " + kTray));
    EXPECT_LT(At("message: Uninstall: "), At("pointer: busy"));
    EXPECT_LT(At("pointer: busy"), At("fs: DeleteFile"));
    // The removal of each emptied folder marks the end of its stage, which puts stages 2, 3 and 4
    // in order.
    EXPECT_LT(At("fs: RemoveIfEmpty " + w.X86()), At("fs: RemoveIfEmpty " + w.Product()));
    EXPECT_LT(At("fs: RemoveIfEmpty " + w.Product()), At("fs: RemoveIfEmpty " + w.VirtualStore()));
    EXPECT_LT(At("fs: RemoveIfEmpty " + w.VirtualStore()), At("folder: AllUsersStartup"));
    // The folder lookups mark the three link operations of stage 5: start-up, desktop, start menu.
    EXPECT_LT(At("folder: AllUsersStartup"), At("folder: AllUsersDesktop"));
    EXPECT_LT(At("folder: AllUsersDesktop"), At("folder: AllUsersStartMenu"));
    EXPECT_LT(At("folder: AllUsersStartMenu"), At("pointer: default"));
    EXPECT_LT(At("pointer: default"), At("message: Setup: "));
    EXPECT_EQ(w.log.back(), "view: end");
    // True is the hourglass and false the normal pointer, so the pointer is changed exactly twice
    // and ends as normal.
    EXPECT_EQ(w.ui.pointerChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.ended, 1);
    EXPECT_EQ(view.focused, 0);

    // Everything is gone, read-only content included; the rest stays.
    EXPECT_FALSE(w.Folder(w.X86()));
    EXPECT_FALSE(w.Folder(w.Product()));
    // The folder above the product folder is not the uninstall's to remove.
    EXPECT_TRUE(w.Folder(w.Root()));
    EXPECT_FALSE(w.Folder(w.VirtualStore()));
    EXPECT_TRUE(AllLinksGone());
    EXPECT_TRUE(w.File(w.Desktop() + "\\Other.lnk"));
}

TEST_F(UninstallTest, FolderRemovalsDifferAsIntended) {
    Install();
    Run();
    // Compares the entire recorded call, so a forced and an unforced deletion of the same file
    // count as different calls.
    auto Has = [&](const std::string& call) {
        return std::find(w.fs.calls.begin(), w.fs.calls.end(), call) != w.fs.calls.end();
    };
    // Files directly in each folder: attributes normal, then unforced deletion.
    for (const std::string& file : {w.X86() + "\\00E.qvm", w.Product() + "\\b.dll", w.VirtualStore() + "\\cache.dat"}) {
        const auto normal = std::find(w.fs.calls.begin(), w.fs.calls.end(), "SetNormalAttributes " + file);
        ASSERT_NE(normal, w.fs.calls.end()) << file;
        // Guards the access to the following element below, in case the attribute change was the
        // last call recorded.
        ASSERT_NE(normal + 1, w.fs.calls.end());
        // The deletion must follow directly, and the text without "(forced)" shows that it relies
        // on the attributes having been reset.
        EXPECT_EQ(*(normal + 1), "DeleteFile " + file);
    }
    // Not the files of subfolders.
    EXPECT_FALSE(Has("SetNormalAttributes " + w.Product() + "\\Data\\defs.bin"));
    // No folder has its own attributes reset.
    EXPECT_FALSE(Has("SetNormalAttributes " + w.X86()));
    EXPECT_FALSE(Has("SetNormalAttributes " + w.Product()));
    EXPECT_FALSE(Has("SetNormalAttributes " + w.VirtualStore()));
    // The x86 folder goes only when empty; only the virtual store is
    // deleted without force.
    EXPECT_TRUE(Has("RemoveIfEmpty " + w.X86()));
    // This is how the read-only file in the subfolder goes although its attributes were never
    // reset.
    EXPECT_TRUE(Has("DeleteFile " + w.Product() + "\\Data\\defs.bin (forced)"));
    EXPECT_TRUE(Has("RemoveIfEmpty " + w.Product()));
    EXPECT_TRUE(Has("RemoveIfEmpty " + w.VirtualStore()));
    for (const std::string& call : w.fs.calls) {
        // The prefix takes in files at any depth of these two folders. The product folder is left
        // out because its subfolder content is deleted with force.
        if (call.rfind("DeleteFile " + w.VirtualStore(), 0) == 0 || call.rfind("DeleteFile " + w.X86(), 0) == 0) {
            EXPECT_EQ(call.find("(forced)"), std::string::npos) << call;
        }
    }
}

// The setup never creates the x86 folder: whatever a user keeps there
// stays, and so does the folder; only the product's own files go.
// What an archive that passes the package tool's check writes into the x86
// folder is exactly what the uninstall removes from it.
TEST_F(UninstallTest, RemovesEveryX86FileTheExtractionWrote) {
    w.WriteArchive();
    const std::string archive = w.Archive();
    // An empty list means that the check found nothing wrong. The test ends here otherwise, as its
    // claim is made only for archives that pass.
    ASSERT_EQ(CheckArchive(w.area.Fs(), archive), std::vector<std::string>{});
    // Without a product folder the uninstall would stop at its first test and never reach the x86
    // folder.
    w.Write(w.Product() + "\\a.dll");
    w.area.MakeFolder(w.X86());
    ExtractFileSet(w.ports, kSetX86Files, w.X86());
    // Without this, an extraction that wrote nothing would let the test pass with no file removed.
    ASSERT_FALSE(w.area.List(w.X86()).empty());
    Run();
    // The folder is removed only when empty, so its absence proves that each extracted file was
    // deleted.
    EXPECT_FALSE(w.Folder(w.X86()));
}

#ifdef _WIN32
// A file whose name the ANSI code page cannot hold (a log or quarantined
// file) no longer keeps the product folder from going.
TEST_F(UninstallTest, RemovesAFileWhoseNameTheCodePageCannotHold) {
    w.Write(w.Product() + "\\a.dll");
    w.area.MakeFolder(w.Product() + "\\Logs");
    const std::string product = w.Product();
    // Widens the path character by character, which is right only as long as the path is plain
    // ASCII.
    const std::wstring folder(product.begin(), product.end());
    // One file directly in the folder and one in a subfolder, because the two places are emptied
    // by different steps.
    for (const std::wstring& at : {folder, folder + L"\\Logs"}) {
        const std::wstring name = at + L"\\\u0416\u0443\u0440\u043d\u0430\u043b \u2603.log";
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            GTEST_SKIP() << "no file of such a name can be made here (error " << GetLastError()
                         << "; Wine needs a UTF-8 locale for it)";
        }
        // The file was opened without sharing, so an open handle would block its deletion during
        // Run.
        CloseHandle(h);
    }
    Run();
    EXPECT_TRUE(FailureMessages().empty());
    EXPECT_FALSE(w.Folder(w.Product()));
}
#endif

TEST_F(UninstallTest, X86FolderKeepsWhatIsNotOurs) {
    Install();
    // One foreign file beside the product's files and one in a subfolder: neither may go, and
    // neither may count as a failure.
    w.Write(w.X86() + "\\mine.txt", "user's own");
    w.Write(w.X86() + "\\Mine\\notes.txt", "user's own too");
    Run();
    EXPECT_TRUE(FailureMessages().empty());
    EXPECT_EQ(Closing().text, kSuccess);
    // The exact listing shows both sides: the three .qvm files from Install are gone, and the two
    // foreign entries are left.
    EXPECT_EQ(w.area.List(w.X86()), (std::vector<std::string>{"Mine\\", "mine.txt"}));
    EXPECT_EQ(w.area.ReadFile(w.X86() + "\\Mine\\notes.txt"), "user's own too");
    EXPECT_FALSE(w.Folder(w.Product()));
}

// A read-only file outside, with a second name at an x86 member's name and
// in the virtual store: its attributes are the outside file's too, so they
// are never reset; only the name inside goes (or, where the system cannot
// delete a read-only name without clearing it, stays and is reported).
TEST_F(UninstallTest, AFileWithASecondNameOutsideKeepsItsAttributes) {
    Install();
    const std::string outside = w.area.Path("outside.dat");
    w.WriteReadOnly(outside);
    ASSERT_TRUE(w.area.IsReadOnly(outside));
    // Frees the name 00B.qvm, so that the hard link can be made there with a name the uninstall is
    // known to remove.
    w.area.Fs().DeleteFile(w.X86() + "\\00B.qvm", true);
    const std::vector<std::string> names = {w.X86() + "\\00B.qvm", w.VirtualStore() + "\\linked.dat"};
    for (const std::string& name : names) {
        if (!w.area.MakeHardLink(name, outside)) GTEST_SKIP() << "no hard link can be made here";
    }
    Run();
    EXPECT_TRUE(w.area.IsReadOnly(outside));
    // The content that was written above; deleting one name of a file must not change what the
    // other name shows.
    EXPECT_EQ(w.area.ReadFile(outside), "x");
    EXPECT_TRUE(w.Entries("fs: SetNormalAttributes " + names[0]).empty());
    EXPECT_TRUE(w.Entries("fs: SetNormalAttributes " + names[1]).empty());
    for (const std::string& name : names) {
        // A name that is gone is the good outcome and needs no report; only one that stayed must
        // be mentioned by its path.
        if (!w.File(name)) continue;
        // Left: said under its stage, by name.
        bool said = false;
        for (const auto& m : FailureMessages()) said = said || m.text.find("'" + name + "'") != std::string::npos;
        EXPECT_TRUE(said) << name;
    }
#ifndef _WIN32
    // Outside Windows, removing a name depends on the rights to the folder and not on the file's
    // read-only state, so both names must go.
    for (const std::string& name : names) EXPECT_FALSE(w.File(name)) << name;
#endif
    EXPECT_FALSE(w.Folder(w.Product()));
    // What stayed goes around the port, and the outside file with it.
    for (const std::string& name : names) {
        if (w.File(name)) w.area.RemoveLink(name);
    }
}

TEST_F(UninstallTest, X86FolderThatIsALinkIsLeftAndReportedAndTheRestGoesOn) {
    Install();
    // The real folder has to go first, as the link takes its place.
    w.area.Fs().DeleteFolder(w.X86(), true);
    const std::string elsewhere = w.area.Path("Elsewhere");
    w.Write(elsewhere + "\\canary.txt", "alive");
    // A removal that followed the link would find this known name and delete it, so its survival
    // shows that the link was not followed.
    w.Write(elsewhere + "\\00B.qvm", "a product name behind the link");
    if (!w.area.MakeSeenLink(w.X86(), elsewhere)) {
        GTEST_SKIP() << "no folder link can be made here";
    }
    Run();
    const auto failures = FailureMessages();
    ASSERT_EQ(failures.size(), 1u);
    // Only the start of the message is fixed here: the stage and the quoted path. The next check
    // looks for the reason in the rest.
    EXPECT_EQ(failures[0].text.rfind(FailureText("STAGE 2.", "The folder '" + w.X86() + "'"), 0), 0u) << failures[0].text;
    EXPECT_NE(failures[0].text.find("link"), std::string::npos) << failures[0].text;
    EXPECT_TRUE(w.area.IsLink(w.X86()));
    EXPECT_EQ(w.area.ReadFile(elsewhere + "\\canary.txt"), "alive");
    EXPECT_TRUE(w.File(elsewhere + "\\00B.qvm"));
    // The other stages ran.
    EXPECT_FALSE(w.Folder(w.Product()));
    EXPECT_FALSE(w.Folder(w.VirtualStore()));
    EXPECT_TRUE(AllLinksGone());
    EXPECT_EQ(view.ended, 1);
}

TEST_F(UninstallTest, ProductFolderThatIsALinkIsLeftAndReported) {
    // Puts something into the folder above, so that the product link has a place to be made in.
    w.Write(w.Root() + "\\keep.txt");
    const std::string elsewhere = w.area.Path("Elsewhere");
    w.Write(elsewhere + "\\Zedozivu +.exe", "not ours to delete");
    if (!w.area.MakeSeenLink(w.Product(), elsewhere)) {
        GTEST_SKIP() << "no folder link can be made here";
    }
    Run();
    const auto failures = FailureMessages();
    ASSERT_EQ(failures.size(), 1u);
    // The failure comes under stage 3, so the link did pass the first test for the product folder
    // and was refused only when its removal was due.
    EXPECT_EQ(failures[0].text.rfind(FailureText("STAGE 3.", "The folder '" + w.Product() + "'"), 0), 0u) << failures[0].text;
    EXPECT_TRUE(w.area.IsLink(w.Product()));
    EXPECT_EQ(w.area.ReadFile(elsewhere + "\\Zedozivu +.exe"), "not ours to delete");
    // Takes away the link itself, so that the clean-up does not meet it.
    w.area.RemoveLink(w.Product());
}

TEST_F(UninstallTest, ServiceDeletionWithoutExitStatusIsNotCalledDone) {
    Install();
    w.processes.shellExecResult = [](const std::string&, const std::string&) {
        // The command was started but gave no exit status. The 0 beside it is then no result and
        // must not be taken for success.
        return ShellExecuteResult{true, false, 0};
    };
    Run();
    // The service must not be announced as deleted when its outcome is unknown.
    for (const auto& m : w.ui.messages) EXPECT_NE(m.text, kServiceDeleted);
    const auto failures = FailureMessages();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text.rfind(FailureText("STAGE 1.", ""), 0), 0u) << failures[0].text;
    EXPECT_NE(failures[0].text.find("no exit status"), std::string::npos) << failures[0].text;
}

TEST_F(UninstallTest, MissingX86AndVirtualStoreAreNoFailure) {
    w.Write(w.Product() + "\\a.dll");
    Run();
    // The service message, the prompt and the closing message, just as in a full removal: absent
    // folders add nothing.
    ASSERT_EQ(w.ui.messages.size(), 3u);
    EXPECT_TRUE(FailureMessages().empty());
    EXPECT_EQ(Closing().text, kSuccess);
    EXPECT_FALSE(w.Folder(w.Product()));
    EXPECT_EQ(view.ended, 1);
}

TEST_F(UninstallTest, ReadOnlyFileInVirtualStoreSubfolderFailsStage4AndGoesOn) {
    Install();
    // In the virtual store only the files directly in the folder have their attributes reset, and
    // deletions there are not forced, so this file cannot go.
    w.WriteReadOnly(w.VirtualStore() + "\\Sub\\locked.dat");
    Run();
    const auto failures = FailureMessages();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text.rfind("Error encountered during Zedozivu uninstall at: STAGE 4.\r\n\r\n", 0), 0u)
        << failures[0].text;
    EXPECT_EQ(failures[0].icon, MessageIcon::Critical);
    // Something must follow the fixed start, so the user is told a reason and not just a stage.
    EXPECT_GT(failures[0].text.size(), std::string("Error encountered during Zedozivu uninstall at: STAGE 4.\r\n\r\n").size());
    EXPECT_TRUE(w.Folder(w.VirtualStore()));
    // The files directly in the folder were already deleted when the subfolder's file failed, and
    // they are not brought back.
    EXPECT_FALSE(w.File(w.VirtualStore() + "\\settings.ini"));
    EXPECT_TRUE(AllLinksGone());  // stage 5 still ran
    EXPECT_FALSE(w.Folder(w.Product()));
    EXPECT_EQ(view.ended, 1);
}

TEST_F(UninstallTest, LockedProductFileGivesOneMessagePerFailedStepAndGoesOn) {
    Install();
    const std::string locked = w.Product() + "\\a.dll";
    // An injected failure applies to one operation on one path, so the other files of the folder
    // are deleted as usual.
    w.fs.Fail(Op::DeleteFile, locked, "Permission denied");
    w.fs.Fail(Op::RemoveIfEmpty, w.Product(), "Permission denied");
    Run();
    const auto failures = FailureMessages();
    // A failed step does not end the stage, so both failures are reported, each with the injected
    // text.
    ASSERT_EQ(failures.size(), 2u);
    for (const auto& m : failures) EXPECT_EQ(m.text, FailureText("STAGE 3.", "Permission denied"));
    // The loop went on after the failed file.
    EXPECT_TRUE(w.File(locked));
    EXPECT_FALSE(w.File(w.Product() + "\\b.dll"));
    EXPECT_FALSE(w.File(w.Product() + "\\Zedozivu +.exe"));
    EXPECT_TRUE(w.Folder(w.Product()));
    // Later stages ran, and the end came.
    EXPECT_FALSE(w.Folder(w.VirtualStore()));
    EXPECT_TRUE(AllLinksGone());
    // The pointer returns to normal even after failures.
    EXPECT_EQ(w.ui.pointerChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.ended, 1);
}

TEST_F(UninstallTest, FailedAttributeChangeStillTriesTheDeletionOfThatFile) {
    w.Write(w.Product() + "\\a.dll");
    w.Write(w.X86() + "\\00B.qvm");
    w.WriteReadOnly(w.X86() + "\\00E.qvm");
    w.fs.Fail(Op::SetNormalAttributes, w.X86() + "\\00B.qvm", "Access is denied");
    w.fs.Fail(Op::SetNormalAttributes, w.X86() + "\\00E.qvm", "Access is denied");
    Run();
    // 00B.qvm: attributes fail, deletion works. 00E.qvm stays read-only, so its
    // unforced deletion fails as well, and the folder stays with it.
    const auto failures = FailureMessages();
    // Two failed attribute changes and one failed deletion, that of 00E.qvm. The folder that stays
    // because of it adds no message of its own.
    ASSERT_EQ(failures.size(), 3u);
    int attributeFailures = 0;
    for (const auto& m : failures) {
        EXPECT_EQ(m.text.rfind(FailureText("STAGE 2.", ""), 0), 0u) << m.text;
        // The exact text belongs to the injected failures. The failed deletion carries another
        // description, so it is not counted here.
        if (m.text == FailureText("STAGE 2.", "Access is denied")) ++attributeFailures;
    }
    EXPECT_EQ(attributeFailures, 2);
    std::vector<std::string> x86Calls;
    for (const std::string& c : w.fs.calls) {
        if ((c.rfind("SetNormalAttributes " + w.X86() + "\\", 0) == 0 ||
             c.rfind("DeleteFile " + w.X86() + "\\", 0) == 0)) {
            x86Calls.push_back(c);
        }
    }
    // Each file: attributes, then deletion, whatever the order of the listing.
    ASSERT_EQ(x86Calls.size(), 4u);
    // Goes through the calls in pairs, 0 with 1 and 2 with 3. The path is cut from the attribute
    // call and must appear in the deletion that follows it.
    for (std::size_t i = 0; i < 4; i += 2) {
        const std::string file = x86Calls[i].substr(std::string("SetNormalAttributes ").size());
        EXPECT_EQ(x86Calls[i + 1], "DeleteFile " + file);
    }
    EXPECT_FALSE(w.File(w.X86() + "\\00B.qvm"));
    EXPECT_TRUE(w.File(w.X86() + "\\00E.qvm"));
    EXPECT_EQ(Closing().title, "Setup");
    // After any reported failure the closing message changes its icon and may not speak of
    // success.
    EXPECT_EQ(Closing().icon, MessageIcon::Exclamation);
    EXPECT_NE(Closing().text, kSuccess);
    EXPECT_EQ(Closing().text.find("successfully"), std::string::npos);
}

TEST_F(UninstallTest, FolderThatCannotBeOpenedIsReportedOnceAndTheRestGoesOn) {
    // The virtual store cannot be opened: one report under its stage, none
    // of its steps run, and stage 5 still does.
    w.Write(w.Product() + "\\a.dll");
    w.Write(w.VirtualStore() + "\\cache.dat");
    // Opening comes before each other step on the folder, so this one failure spares its content.
    w.fs.Fail(Op::OpenFolder, w.VirtualStore(), "Device not ready");
    Run();
    const auto failures = FailureMessages();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text, FailureText("STAGE 4.", "Device not ready"));
    EXPECT_TRUE(w.File(w.VirtualStore() + "\\cache.dat"));
    EXPECT_FALSE(w.Folder(w.Product()));
    EXPECT_TRUE(AllLinksGone());
    EXPECT_EQ(Closing().icon, MessageIcon::Exclamation);
    EXPECT_EQ(view.ended, 1);
}

TEST_F(UninstallTest, FailingFirstTestShowsEmptyStageAndEndsTheProcedure) {
    Install();
    // The very first test fails, before a stage has begun, which is why the message names none.
    w.fs.Fail(Op::FolderExists, w.Product(), "Device not ready");
    Run();
    ASSERT_EQ(w.ui.messages.size(), 2u);
    EXPECT_EQ(w.ui.messages[0].text, "Error encountered during Zedozivu uninstall at: \r\n\r\nDevice not ready");
    EXPECT_EQ(w.ui.messages[0].title, kFailureTitle);
    EXPECT_EQ(w.ui.messages[0].icon, MessageIcon::Critical);
    // A test that failed counts as a folder not found: the usual warning follows, and the window
    // stays open for another try.
    EXPECT_EQ(w.ui.messages[1].text, "Zedozivu was not found in the specified install path!");
    EXPECT_EQ(view.focused, 1);
    EXPECT_EQ(view.ended, 0);
    EXPECT_TRUE(w.processes.shellExecs.empty());
    EXPECT_TRUE(w.processes.started.empty());
    EXPECT_TRUE(w.Folder(w.Product()));
}

TEST_F(UninstallTest, FailingShortcutRemovalStopsOnlyThatOperation) {
    Install();
    // The program link is the first one deleted on the desktop, so its failure also leaves the
    // manual link, while the operations before and after are unaffected.
    w.area.SetReadOnly(w.Desktop() + "\\" + kProgram);
    Run();
    const auto failures = FailureMessages();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text.rfind(FailureText("STAGE 5.", ""), 0), 0u) << failures[0].text;
    EXPECT_TRUE(w.File(w.Desktop() + "\\" + kProgram));
    EXPECT_TRUE(w.File(w.Desktop() + "\\" + kManual));  // its operation stopped
    EXPECT_FALSE(w.Folder(w.ProductMenu()));           // the next one ran
    EXPECT_FALSE(w.File(w.StartUp() + "\\" + kProgram));
    EXPECT_EQ(Closing().icon, MessageIcon::Exclamation);
    EXPECT_EQ(view.ended, 1);
}

TEST_F(UninstallTest, FailureWithoutDescriptionEndsAtOnce) {
    for (bool unknown : {true, false}) {
        SCOPED_TRACE(unknown ? "not an error object" : "empty description");
        // Each turn needs its own world and view, since the first turn already deletes files and
        // fills the log.
        JobWorld world;
        RecordingUninstallView v(world.log, world.Root());
        world.Write(world.Product() + "\\a.dll");
        world.Write(world.Desktop() + "\\" + kProgram);
        if (unknown) {
            // Throws something that is not an Error, so there is no description to show. The other
            // branch throws an Error whose description is empty; both must have the same effect.
            world.fs.FailUnknown(Op::RemoveIfEmpty, world.Product());
        } else {
            world.fs.Fail(Op::RemoveIfEmpty, world.Product(), "");
        }
        RunUninstall(world.ports, v);
        // With nothing to tell the user, the procedure closes the program from within stage 3 and
        // skips the rest.
        EXPECT_EQ(v.ended, 1);
        EXPECT_EQ(world.log.back(), "view: end");
        // Service and tray prompt only: no failure message, no closing message.
        ASSERT_EQ(world.ui.messages.size(), 2u);
        EXPECT_EQ(world.ui.messages[1].text, kTray);
        // The link is still there, so stage 5 was not reached.
        EXPECT_TRUE(world.File(world.Desktop() + "\\" + kProgram));
        EXPECT_TRUE(world.Folder(world.Product()));
    }
}

struct ServiceCase {
    const char* name;
    // False makes the start of the command itself fail; the exit code then has no meaning.
    bool starts;
    std::uint32_t exitCode;
    bool deletedMessage;
    // Kept apart from deletedMessage because a command that did not start gives neither the
    // message nor a failure.
    bool failure;
};

class UninstallServiceTest : public UninstallTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(UninstallServiceTest, MessageFollowsTheToolsOutcome) {
    const ServiceCase& c = GetParam();
    w.Write(w.Product() + "\\a.dll");
    w.processes.failShellExecute = !c.starts;
    w.processes.exitCode = c.exitCode;
    Run();
    const bool shown = std::any_of(w.ui.messages.begin(), w.ui.messages.end(),
                                   [](const FakeUi::Message& m) { return m.text == kServiceDeleted; });
    EXPECT_EQ(shown, c.deletedMessage);
    const auto failures = FailureMessages();
    if (c.failure) {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].text.rfind(FailureText("STAGE 1.", ""), 0), 0u) << failures[0].text;
        // The failure text must contain the exit code, such as 1072, so that the user can look up
        // the cause.
        EXPECT_NE(failures[0].text.find(std::to_string(c.exitCode)), std::string::npos) << failures[0].text;
        EXPECT_EQ(Closing().icon, MessageIcon::Exclamation);
    } else {
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(Closing().text, kSuccess);
    }
    // The procedure goes on in every case.
    EXPECT_EQ(w.processes.started.size(), 7u);
    EXPECT_FALSE(w.Folder(w.Product()));
    EXPECT_EQ(view.ended, 1);
    // The service message comes before the kill commands.
    if (shown) {
        EXPECT_LT(At("message: Zedozivu Uninstall: "), At("start: "));
    }
}

// Exit code 0 and 1060, a service that does not exist, both lead to the message that the service
// is deleted. Codes 5 and 1072 are reported as failures under stage 1. A command that never
// started is passed over in silence, and the run still closes with success.
INSTANTIATE_TEST_SUITE_P(Outcomes, UninstallServiceTest,
                         ::testing::Values(ServiceCase{"Deleted", true, 0, true, false},
                                           ServiceCase{"NotInstalled", true, 1060, true, false},
                                           ServiceCase{"AccessDenied", true, 5, false, true},
                                           ServiceCase{"MarkedForDeletion", true, 1072, false, true},
                                           ServiceCase{"NotStarted", false, 0, false, false}),
                         [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

TEST_F(UninstallTest, FailingKillStartIsReportedAndTheOthersStillStart) {
    w.Write(w.Product() + "\\a.dll");
    // Applies to all kill commands, while the service command runs through another call and still
    // succeeds.
    w.processes.failStart = true;
    Run();
    const auto failures = FailureMessages();
    // One report for each of the seven commands: the loop goes on after a failed start.
    ASSERT_EQ(failures.size(), 7u);
    for (const auto& m : failures) EXPECT_EQ(m.text, FailureText("STAGE 1.", "File not found"));
    // Failed kill commands do not stop the removal of the folders.
    EXPECT_FALSE(w.Folder(w.Product()));
    EXPECT_EQ(view.ended, 1);
}

}  // namespace
}  // namespace zd::test
