// The uninstall: deletes the product service, ends the product's processes,
// removes the product's files from the x86 folder (and the folder when
// nothing else is left in it), the product folder, the per-user
// virtual-store folder and the shortcuts, and ends the setup program. A
// link where one of these folders is expected is left in place and
// reported: nothing behind it is touched.
//
// Every step runs as its own guarded unit: a failing step is reported with
// the current stage name and the procedure goes on with the next step, so
// one undeletable file does not stop the rest of the removal. A failure
// that carries no description ends the program at once.
#include "uninstall/uninstall.h"

#include <exception>
#include <string>
#include <vector>

#include "package/file_sets.h"
#include "platform/error.h"
#include "product/layout.h"
#include "product/texts.h"
#include "system/commands.h"
#include "system/locations.h"
#include "setup/completion.h"
#include "uninstall/shortcut_removal.h"

namespace zd {
namespace {

// Thrown by GuardedSteps to leave the procedure at once (a failure without a
// description).
struct EndAtOnce {};

// Runs the procedure's steps one by one: a step that fails is reported in
// a message under the current stage, and the procedure goes on.
class GuardedSteps {
public:
    explicit GuardedSteps(Ports& ports) : ports_(ports) {}

    void SetStage(int stage) { stage_ = texts::UninstallStage(stage); }
    bool AnyFailure() const { return failures_ > 0; }

    // Runs one step. False when it failed (the failure has been reported).
    template <typename Step>
    bool Run(Step&& step) {
        std::string description;
        try {
            step();
            return true;
        } catch (const EndAtOnce&) {
            throw;
        } catch (const std::exception& e) {
            description = e.what();
        } catch (...) {
        }
        Report(description);
        return false;
    }

    // Runs a test that guards later steps. A test that fails is reported and
    // counts as holding.
    template <typename Test>
    bool Holds(Test&& test) {
        bool holds = true;
        Run([&] { holds = test(); });
        return holds;
    }

    void Report(const std::string& description) {
        if (description.empty()) throw EndAtOnce{};
        ++failures_;
        // The message box itself is the report; should it fail there is
        // nothing more to tell.
        try {
            ports_.ui.ShowMessage(texts::UninstallErrorText(stage_, description), texts::title::kSuiteUninstall,
                                  MessageIcon::Critical, MessageButtons::Ok);
        } catch (...) {
        }
    }

private:
    Ports& ports_;
    std::string stage_;
    int failures_ = 0;
};

// Clears the attributes of and deletes one file of the folder. A file with
// another name elsewhere (a hard link) keeps its attributes, which are that
// other file's too: only this name of it goes. A failed attribute change
// still tries the deletion.
void DeleteOneFile(GuardedSteps& steps, OpenedFolder& folder, const FolderItem& item) {
    std::uint32_t links = item.links;
    if (links == 0) steps.Run([&] { links = folder.Look(item.name).links; });
    if (links > 1) {
        steps.Run([&] { folder.DeleteFile(item.name, true); });
        return;
    }
    steps.Run([&] { folder.SetNormalAttributes(item.name); });
    steps.Run([&] { folder.DeleteFile(item.name, false); });
}

// Deletes every file directly in the folder (DeleteOneFile); a failed
// deletion goes on with the next file.
void EmptyFolder(GuardedSteps& steps, OpenedFolder& folder) {
    std::vector<FolderItem> items;
    steps.Run([&] { items = folder.List(); });
    for (const FolderItem& item : items) {
        if (item.kind != ItemKind::File) continue;
        DeleteOneFile(steps, folder, item);
    }
}

// Opens one of the product's folders for its stage; nullptr when it does
// not exist. A folder that is a link, or that is reached through one, is
// left as it is and reported under the current stage: nothing behind it is
// touched.
std::unique_ptr<OpenedFolder> OpenStageFolder(Ports& ports, GuardedSteps& steps, const std::string& path) {
    std::unique_ptr<OpenedFolder> folder;
    if (path.empty()) return folder;
    steps.Run([&] { folder = OpenJobFolder(ports.fs, path); });
    return folder;
}

// Deletes from the folder the files that a file set writes there: the
// names it writes under (the member's own name, or its temporary name) and
// the final names it moves them to. Anything else in the folder stays. A
// link at such a name goes as a link.
void DeleteFilesOfSet(GuardedSteps& steps, OpenedFolder& folder, std::int16_t setCode) {
    const auto* rows = FileSetRows(setCode);
    if (!rows) return;
    std::vector<std::string> names;
    for (const FileSetRow& row : *rows) {
        names.emplace_back(row.tempName.empty() ? row.memberName : row.tempName);
        if (!row.finalName.empty()) names.emplace_back(row.finalName);
    }
    for (const std::string& name : names) {
        FolderItem item;
        steps.Run([&] { item = folder.Look(name); });
        if (item.kind == ItemKind::Link) {
            steps.Run([&] { folder.RemoveLink(name); });
            continue;
        }
        if (item.kind != ItemKind::File) continue;
        DeleteOneFile(steps, folder, item);
    }
}

// The whole removal. Returns normally when the procedure ends (at the
// first check, when the product folder is missing, or at its end);
// EndAtOnce leaves it from anywhere.
void Uninstall(Ports& ports, UninstallView& view, GuardedSteps& steps) {
    std::string installRoot;
    steps.Run([&] { installRoot = view.InstallRoot(); });
    const std::string productFolder = product::ProductFolder(installRoot);

    if (steps.Holds([&] { return !ports.fs.FolderExists(productFolder); })) {
        steps.Run([&] {
            ports.ui.ShowMessage(texts::kProductNotFound, texts::title::kUninstall, MessageIcon::Exclamation,
                                 MessageButtons::Ok);
        });
        steps.Run([&] { view.FocusAndSelectPath(); });
        return;  // nothing changed; the window stays for another try
    }

    steps.SetStage(1);
    RemoveServiceResult service;
    if (steps.Run([&] { service = RemoveService(ports); })) {
        switch (service.outcome) {
            // The service is gone as asked also when it was not there.
            case RemoveServiceOutcome::Deleted:
            case RemoveServiceOutcome::NotInstalled:
                steps.Run([&] {
                    ports.ui.ShowMessage(texts::kServiceUninstalled, texts::title::kZedozivuUninstall,
                                         MessageIcon::Information, MessageButtons::Ok);
                });
                break;
            case RemoveServiceOutcome::Failed:
                steps.Report(texts::ServiceNotDeletedText(service.exitCode));
                break;
            case RemoveServiceOutcome::Unconfirmed:
                steps.Report(texts::kServiceUnconfirmed);
                break;
            case RemoveServiceOutcome::NotStarted:
                break;
        }
    }

    for (const char* image : product::kImagesEndedByUninstall) {
        steps.Run([&] { ports.processes.Start(KillCommand(ports.system, image), WindowStyle::Hidden, ""); });
    }
    steps.Run([&] {
        ports.ui.ShowMessage(texts::kTrayPrompt, texts::title::kUninstall, MessageIcon::None, MessageButtons::Ok);
    });
    steps.Run([&] { ports.ui.SetBusyPointer(true); });

    steps.SetStage(2);
    std::string x86Folder;
    steps.Run([&] { x86Folder = X86Folder(ports.system); });
    // The setup never creates this folder, and a user may keep files of his
    // own in it: only the product's files go, and the folder only when it
    // is empty then.
    if (auto x86 = OpenStageFolder(ports, steps, x86Folder)) {
        DeleteFilesOfSet(steps, *x86, kSetX86Files);
        steps.Run([&] {
            x86->CheckInPlace();
            x86->RemoveIfEmpty();
        });
    }

    steps.SetStage(3);
    if (auto product = OpenStageFolder(ports, steps, productFolder)) {
        EmptyFolder(steps, *product);
        steps.Run([&] {
            product->CheckInPlace();
            DeleteTree(std::move(product), true);
        });
    }

    steps.SetStage(4);
    std::string virtualStore;
    steps.Run([&] { virtualStore = GetVirtualStoreDir(ports.system); });
    if (auto store = OpenStageFolder(ports, steps, virtualStore)) {
        EmptyFolder(steps, *store);
        // Not forced: read-only files left in its subfolders make this fail.
        steps.Run([&] {
            store->CheckInPlace();
            DeleteTree(std::move(store), false);
        });
    }

    steps.SetStage(5);
    steps.Run([&] { DeleteStartUpShortcut(ports); });
    steps.Run([&] { DeleteDesktopShortcut(ports); });
    steps.Run([&] { DeleteStartMenuShortcut(ports); });

    steps.Run([&] { ports.ui.SetBusyPointer(false); });

    // Only a removal without any reported failure is called a success.
    if (steps.AnyFailure()) {
        steps.Run([&] {
            ports.ui.ShowMessage(texts::kUninstalledWithLeftovers, texts::title::kSetup, MessageIcon::Exclamation,
                                 MessageButtons::Ok);
        });
    } else {
        steps.Run([&] {
            ports.ui.ShowMessage(texts::kUninstalled, texts::title::kSetup, MessageIcon::Information,
                                 MessageButtons::Ok);
        });
    }
    steps.Run([&] { view.EndProgram(); });
}

}  // namespace

void RunUninstall(Ports& ports, UninstallView& view) {
    GuardedSteps steps(ports);
    try {
        Uninstall(ports, view, steps);
    } catch (const EndAtOnce&) {
        view.EndProgram();
    }
}

}  // namespace zd
