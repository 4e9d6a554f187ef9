#include "setup/install.h"

#include <exception>

#include "package/extract.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "product/layout.h"
#include "product/texts.h"
#include "setup/completion.h"
#include "setup/shortcuts.h"

namespace zd {
void RunInstall(Ports& ports, InstallView& view) {
    std::string failure;
    try {
        ports.ui.SetBusyPointer(true);

        const std::string installRoot = view.InstallRoot();  // as typed, not trimmed
        if (!ports.fs.FolderExists(installRoot)) {
            ports.ui.ShowMessage(texts::kInstallPathMissing, texts::title::kSetup, MessageIcon::Exclamation,
                                 MessageButtons::Ok);
            ports.ui.SetBusyPointer(false);
            view.ShowAgreementPageSelectPath();
            return;
        }

        const std::string productFolder = product::ProductFolder(installRoot);
        if (ports.fs.FolderExists(productFolder)) {
            const MessageAnswer answer = ports.ui.ShowMessage(texts::kOverrideQuestion, texts::title::kSetup,
                                                              MessageIcon::Information, MessageButtons::YesNo);
            if (answer != MessageAnswer::Yes) {
                ports.ui.SetBusyPointer(false);
                return;
            }
        }

        view.SetNotice(texts::kInstallNotice);
        view.SetInstallEnabled(false);
        view.SetWindowEnabled(false);

        // A distribution that is not the released one is refused before
        // anything changes. One opening of the archive serves this check
        // and all three file sets.
        PackageArchive archive(ports);
        archive.CheckBeforeChanges();
        // Each folder the job writes into is opened once, here, before
        // anything changes, and held until the job's last write in it:
        // another program's hold, a product folder somebody else could
        // have made or changed, stop the job now. Only administrators may
        // change what the start-up link runs at every sign-in and what the
        // repair starts elevated.
        JobX86Folder x86 = TakeX86Folder(ports);
        auto product = TakeProductFolder(ports, productFolder);
        archive.ExtractFileSet(kSetProductFiles, *product);

        // Start-up, desktop, start menu: not the order of the boxes.
        if (view.WantsLaunchAfterBoot()) CreateStartUpShortcut(ports, installRoot);
        if (view.WantsDesktopShortcut()) CreateDesktopShortcut(ports, installRoot);
        if (view.WantsStartMenuShortcut()) CreateStartMenuShortcut(ports, installRoot);

        CompleteInstall(ports, *product, x86, archive);
        product.reset();
        x86.folder.reset();

        ports.ui.SetBusyPointer(false);
        ports.ui.ShowMessage(texts::kInstalled, texts::title::kAntiMalwareSuiteSetup, MessageIcon::Information,
                             MessageButtons::Ok);

        // The restart prompt ends the program itself once the restart has
        // been started; when the service could not be created it returns,
        // and the program ends here.
        if (!PromptRestart(ports, [&view] { view.EndProgram(); })) view.EndProgram();
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    }

    ports.ui.ShowMessage(texts::SetupErrorText(failure), texts::title::kSuiteSetup, MessageIcon::Critical,
                         MessageButtons::Ok);
    view.SetInstallEnabled(true);
    view.SetWindowEnabled(true);
    ports.ui.SetBusyPointer(false);
}

}  // namespace zd
