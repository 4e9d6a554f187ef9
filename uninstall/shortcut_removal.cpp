// Removal of the product's links from the all-users start-up, desktop and
// start-menu folders. No step is guarded here: a link that exists but cannot
// be deleted stops the operation and the failure goes to the caller.
#include "uninstall/shortcut_removal.h"

#include <memory>
#include <utility>

#include "product/layout.h"

namespace zd {
namespace {

// Deletes a file only after a look has found one under that name in the
// held folder (a link there is not followed and stays). The deletion is not
// forced: a read-only link is a failure for the caller.
void DeleteIfExists(OpenedFolder* folder, const char* file) {
    if (folder && folder->Look(file).kind == ItemKind::File) folder->DeleteFile(file, false);
}

}  // namespace

void DeleteStartUpShortcut(Ports& ports) {
    const auto startUp = ports.fs.OpenShellFolder(ports.shell.SpecialFolder(CommonFolder::Startup));
    DeleteIfExists(startUp.get(), product::kProgramLinkFile);
}

void DeleteDesktopShortcut(Ports& ports) {
    const auto desktop = ports.fs.OpenShellFolder(ports.shell.SpecialFolder(CommonFolder::Desktop));
    DeleteIfExists(desktop.get(), product::kProgramLinkFile);
    DeleteIfExists(desktop.get(), product::kManualLinkFile);
}

void DeleteStartMenuShortcut(Ports& ports) {
    const auto startMenu = ports.fs.OpenShellFolder(ports.shell.SpecialFolder(CommonFolder::StartMenu));
    // The product's start-menu folder, each level opened inside the one
    // above it.
    std::unique_ptr<OpenedFolder> productMenu;
    if (startMenu) {
        if (auto programs = startMenu->OpenFolder(product::kProgramsFolder)) {
            productMenu = programs->OpenFolder(product::kMenuFolder);
        }
    }

    DeleteIfExists(productMenu.get(), product::kManualLinkFile);

    // The product's start-menu folder goes only together with the program
    // link; without it the folder stays, even when empty.
    if (productMenu && productMenu->Look(product::kProgramLinkFile).kind == ItemKind::File) {
        productMenu->DeleteFile(product::kProgramLinkFile, false);
        DeleteTree(std::move(productMenu), true);
    }

    // A program link that stands directly in the start menu.
    DeleteIfExists(startMenu.get(), product::kProgramLinkFile);
}

}  // namespace zd
