// The uninstall: deletes the product service, ends the product's processes,
// removes the product's files from the x86 folder (and the folder when
// nothing else is left in it), the product folder, the per-user
// virtual-store folder and the shortcuts, and ends the setup program. A
// link where one of these folders is expected is left in place and
// reported: nothing behind it is touched.
//
// One trap covers the whole procedure. Every step runs as its own guarded
// unit: a failing step is reported with the current stage name and the
// procedure goes on with the next step, so one undeletable file does not
// stop the rest of the removal. A failure that carries no description ends
// the program at once.
#include "uninstall/uninstall.h"

#include <exception>
#include <string>
#include <vector>

#include "package/file_sets.h"
#include "platform/error.h"
#include "system/commands.h"
#include "system/locations.h"
#include "uninstall/shortcut_removal.h"

namespace zd {
namespace {

// The product's processes that the uninstall ends, in this order.
constexpr const char* kUninstallKillList[] = {
    "ZedozivuOSGuard.exe", "InfoBox.exe", "qvOSGuardScan.exe", "qvMEV.exe",
    "ZedozivuSrvc.exe",    "qvSafeWebNav.exe", "Zedozivu +.exe",
};

const char* const kCrLf = "\r\n";
const char* const kServiceUnconfirmed =
    "The service ZedozivuService may not have been deleted: the service control tool gave back no exit status.";

// Thrown by the trap to leave the procedure at once (a failure without a
// description).
struct EndAtOnce {};

class Trap {
public:
    explicit Trap(Ports& ports) : ports_(ports) {}

    void SetStage(const char* stage) { stage_ = stage; }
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
            ports_.ui.ShowMessage("Error encountered during Zedozivu uninstall at: " + stage_ + kCrLf + kCrLf +
                                      description,
                                  "Zedozivu Suite Uninstall", MessageIcon::Critical, MessageButtons::Ok);
        } catch (...) {
        }
    }

private:
    Ports& ports_;
    std::string stage_;
    int failures_ = 0;
};

// Clears the attributes of and deletes every file directly in the folder.
// A failed attribute change still tries the deletion of that file; a failed
// deletion goes on with the next file.
void EmptyFolder(Ports& ports, Trap& trap, const std::string& folder) {
    std::vector<std::string> files;
    trap.Run([&] { files = ports.fs.FilesIn(folder); });
    for (const std::string& file : files) {
        trap.Run([&] { ports.fs.SetNormalAttributes(file); });
        trap.Run([&] { ports.fs.DeleteFile(file, false); });
    }
}

// A link where one of the product's folders is expected stays as it is and
// is reported under the current stage. True when the folder is a link.
bool LinkLeftInPlace(Ports& ports, Trap& trap, const std::string& folder) {
    bool link = false;
    trap.Run([&] { link = ports.fs.IsLink(folder); });
    if (link) trap.Report("The folder '" + folder + "' is a link to another place; it was left as it is.");
    return link;
}

// Deletes from the folder the files that a file set writes there: the
// names it writes under (the member's own name, or its temporary name) and
// the final names it moves them to. Anything else in the folder stays.
void DeleteFilesOfSet(Ports& ports, Trap& trap, const std::string& folder, std::int16_t setCode) {
    const auto* rows = FileSetRows(setCode);
    if (!rows) return;
    std::vector<std::string> names;
    for (const FileSetRow& row : *rows) {
        names.emplace_back(row.tempName.empty() ? row.memberName : row.tempName);
        if (!row.finalName.empty()) names.emplace_back(row.finalName);
    }
    for (const std::string& name : names) {
        const std::string file = folder + "\\" + name;
        if (!trap.Holds([&] { return ports.fs.FileExists(file); })) continue;
        trap.Run([&] { ports.fs.SetNormalAttributes(file); });
        trap.Run([&] { ports.fs.DeleteFile(file, false); });
    }
}

std::string ServiceFailure(std::uint32_t exitCode) {
    return "The service ZedozivuService could not be deleted: the service control tool ended with exit code " +
           std::to_string(exitCode) + ".";
}

// Steps 1 to 13. Returns normally when the procedure ends (in step 1 or at
// its end); EndAtOnce leaves it from anywhere.
void Uninstall(Ports& ports, UninstallView& view, Trap& trap) {
    std::string installRoot;
    trap.Run([&] { installRoot = view.InstallRoot(); });
    const std::string productFolder = installRoot + "\\Zedozivu";

    if (trap.Holds([&] { return !ports.fs.FolderExists(productFolder); })) {
        trap.Run([&] {
            ports.ui.ShowMessage("Zedozivu was not found in the specified install path!", "Uninstall",
                                 MessageIcon::Exclamation, MessageButtons::Ok);
        });
        trap.Run([&] { view.FocusAndSelectPath(); });
        return;  // nothing changed; the window stays for another try
    }

    trap.SetStage("STAGE 1.");
    RemoveServiceResult service;
    if (trap.Run([&] { service = RemoveService(ports); })) {
        switch (service.outcome) {
            case RemoveServiceOutcome::Deleted:
                trap.Run([&] {
                    ports.ui.ShowMessage("Zedozivu Anti-Malware Service successfully uninstalled.",
                                         "Zedozivu Uninstall", MessageIcon::Information, MessageButtons::Ok);
                });
                break;
            case RemoveServiceOutcome::Failed:
                trap.Report(ServiceFailure(service.exitCode));
                break;
            case RemoveServiceOutcome::Unconfirmed:
                trap.Report(kServiceUnconfirmed);
                break;
            case RemoveServiceOutcome::NotInstalled:
            case RemoveServiceOutcome::NotStarted:
                break;
        }
    }

    for (const char* image : kUninstallKillList) {
        trap.Run([&] { ports.processes.Start(KillCommand(ports.system, image), WindowStyle::Hidden, ""); });
    }
    trap.Run([&] {
        ports.ui.ShowMessage("Please ensure Zedozivu's Icon is no longer in the System Tray before clicking OK.",
                             "Uninstall", MessageIcon::None, MessageButtons::Ok);
    });
    trap.Run([&] { ports.ui.SetBusyPointer(true); });

    trap.SetStage("STAGE 2.");
    std::string x86Folder;
    trap.Run([&] { x86Folder = X86Folder(ports.system); });
    // The setup never creates this folder, and a user may keep files of his
    // own in it: only the product's files go, and the folder only when it
    // is empty then.
    if (!x86Folder.empty() && trap.Holds([&] { return ports.fs.FolderExists(x86Folder); }) &&
        !LinkLeftInPlace(ports, trap, x86Folder)) {
        DeleteFilesOfSet(ports, trap, x86Folder, kSetX86Files);
        trap.Run([&] { ports.fs.DeleteEmptyFolder(x86Folder); });
    }

    trap.SetStage("STAGE 3.");
    if (trap.Holds([&] { return ports.fs.FolderExists(productFolder); }) &&
        !LinkLeftInPlace(ports, trap, productFolder)) {
        EmptyFolder(ports, trap, productFolder);
        trap.Run([&] { ports.fs.DeleteFolder(productFolder, true); });
    }

    trap.SetStage("STAGE 4.");
    std::string virtualStore;
    trap.Run([&] { virtualStore = GetVirtualStoreDir(ports.system); });
    if (!virtualStore.empty() && trap.Holds([&] { return ports.fs.FolderExists(virtualStore); }) &&
        !LinkLeftInPlace(ports, trap, virtualStore)) {
        EmptyFolder(ports, trap, virtualStore);
        // Not forced: read-only files left in its subfolders make this fail.
        trap.Run([&] { ports.fs.DeleteFolder(virtualStore, false); });
    }

    trap.SetStage("STAGE 5.");
    trap.Run([&] { DeleteStartUpShortcut(ports); });
    trap.Run([&] { DeleteDesktopShortcut(ports); });
    trap.Run([&] { DeleteStartMenuShortcut(ports); });

    trap.Run([&] { ports.ui.SetBusyPointer(false); });

    // Only a removal without any reported failure is called a success.
    if (trap.AnyFailure()) {
        trap.Run([&] {
            ports.ui.ShowMessage(
                "Zedozivu Suite uninstall has finished, but some items could not be removed. "
                "Thanks for using this software.",
                "Setup", MessageIcon::Exclamation, MessageButtons::Ok);
        });
    } else {
        trap.Run([&] {
            ports.ui.ShowMessage("Zedozivu Suite was successfully uninstalled. Thanks for using this software.",
                                 "Setup", MessageIcon::Information, MessageButtons::Ok);
        });
    }
    trap.Run([&] { view.EndProgram(); });
}

}  // namespace

void RunUninstall(Ports& ports, UninstallView& view) {
    Trap trap(ports);
    try {
        Uninstall(ports, view, trap);
    } catch (const EndAtOnce&) {
        view.EndProgram();
    }
}

}  // namespace zd
