// The repair: ends the product's processes, extracts every file set again
// over the product folder and the x86 folder, re-creates all shortcuts,
// starts the main program in the product folder and ends the setup program.
//
// No step is guarded on its own: the first failing step ends the
// program after one message that shows the failure's description. Nothing
// is rolled back.
#include "repair/repair.h"

#include <exception>
#include <string>

#include "package/extract.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "platform/text.h"
#include "product/layout.h"
#include "product/texts.h"
#include "setup/completion.h"
#include "setup/shortcuts.h"
#include "system/commands.h"
#include "system/locations.h"

namespace zd {
namespace {

void Repair(Ports& ports, RepairView& view, bool& busy) {
    const std::string installRoot = view.InstallRoot();
    const std::string productFolder = product::ProductFolder(installRoot);
    const std::string mainProgram = product::ProductFile(installRoot, product::kMainProgram);

    // A missing product folder only draws the user's eye to the path; the
    // repair then installs afresh under that root.
    if (!ports.fs.FolderExists(productFolder)) view.FocusAndSelectPath();

    view.SetNotice(texts::kRepairStartNotice);
    // A distribution that is not the released one is refused before any
    // process is ended or anything is written. One opening of the archive
    // serves this check and all three file sets.
    PackageArchive archive(ports);
    archive.CheckBeforeChanges();
    // Each folder the repair writes into is opened once, here, before any
    // process is ended, and held until its last write: another program's
    // hold, a product folder somebody else could have made or changed, stop
    // the repair before it changes anything. Only administrators may change
    // what the start-up link and the repair itself start elevated.
    JobX86Folder x86 = TakeX86Folder(ports);
    auto product = TakeProductFolder(ports, productFolder);

    for (const char* image : product::kImagesEndedByRepair) {
        ports.processes.Start(KillCommand(ports.system, image), WindowStyle::Hidden, "");
    }
    ports.ui.ShowMessage(texts::kRepairClosePrompt, texts::title::kRepair, MessageIcon::None, MessageButtons::Ok);
    view.SetNotice(texts::RepairStageNotice(1));

    ports.ui.SetBusyPointer(true);
    view.SetBusy(true);
    busy = true;

    archive.ExtractFileSet(kSetProductFiles, *product);
    view.SetNotice(texts::RepairStageNotice(2));

    archive.ExtractFileSet(kSetProductPrograms, *product);
    // The main program as the repair has just written it, held from now on
    // until it has been started: nobody can replace it meanwhile.
    std::unique_ptr<HeldProgramFile> program;
    std::string notHeld;
    try {
        program = ports.processes.HoldProgramFile(mainProgram);
    } catch (const std::exception& e) {
        notHeld = e.what();
    }
    // A missing x86 folder makes this extraction write nothing; one that
    // was skipped is said in a message.
    ExtractX86Files(ports, archive, x86, texts::title::kZedozivuRepair);
    x86.folder.reset();
    view.SetNotice(texts::RepairStageNotice(3));

    CreateDesktopShortcut(ports, installRoot);
    CreateStartMenuShortcut(ports, installRoot);
    CreateStartUpShortcut(ports, installRoot);
    view.SetNotice(texts::RepairStageNotice(4));
    view.SetNotice(texts::RepairStageNotice(5));

    ports.ui.SetBusyPointer(false);
    view.SetBusy(false);
    busy = false;

    ports.ui.ShowMessage(texts::RepairedText(), texts::title::kZedozivuRepair, MessageIcon::Information,
                         MessageButtons::Ok);

    // The repair is done whatever happens to the start of the main program,
    // which works in its own folder. The product folder is still held, as
    // it was checked: nobody can have renamed it away and put another in
    // its place.
    std::string notStarted = notHeld;
    if (program) {
        try {
            StartMainProgram(ports, *program, productFolder);
        } catch (const std::exception& e) {
            notStarted = e.what();
        }
        program.reset();
    }
    if (!notStarted.empty()) {
        ports.ui.ShowMessage(texts::MainProgramNotStartedText(notStarted), texts::title::kZedozivuRepair,
                             MessageIcon::Exclamation, MessageButtons::Ok);
    }
    product.reset();
    view.EndProgram();
}

}  // namespace

MainProgramStart StartMainProgram(Ports& ports, const HeldProgramFile& program, const std::string& productFolder) {
    // Not elevated: a program started by the repair would otherwise run
    // with the administrator's rights and profile.
    if (ports.processes.StartAsDesktopUser(program, productFolder, WindowStyle::Hidden)) {
        return MainProgramStart::AsDesktopUser;
    }
    ports.processes.StartHeldProgram(program, productFolder, WindowStyle::Hidden);
    return MainProgramStart::FromHeldFile;
}

void RunRepair(Ports& ports, RepairView& view) {
    bool busy = false;
    std::string description;
    try {
        Repair(ports, view, busy);
        return;
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
    }
    if (description.empty()) description = texts::kUnexpectedError;

    // The failure ends the program. The pointer is given back so the user
    // can answer the message; the window stays disabled.
    if (busy) ports.ui.SetBusyPointer(false);
    try {
        ports.ui.ShowMessage(texts::RepairFailedText(description), texts::title::kRepair, MessageIcon::Critical,
                             MessageButtons::Ok);
    } catch (...) {
        // The program ends all the same.
    }
    view.EndProgram();
}

}  // namespace zd
