#include "setup/completion.h"

#include "package/extract.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "platform/text.h"
#include "product/layout.h"
#include "product/texts.h"
#include "system/commands.h"
#include "system/locations.h"

namespace zd {
namespace {

constexpr std::int16_t kPauseAfterKill = 3;

constexpr std::uint32_t kPollMs = 100;

}  // namespace

void CompleteInstall(Ports& ports, const std::string& productFolder) {
    PackageArchive archive(ports);
    CompleteInstall(ports, productFolder, archive);
}

void CompleteInstall(Ports& ports, const std::string& productFolder, PackageArchive& archive) {
    // A main program that is not running is fine: the tool finds nothing.
    StartAndWait(ports, KillCommand(ports.system, product::kMainProgram), WindowStyle::Hidden);
    PauseSeconds(ports, kPauseAfterKill);
    archive.ExtractFileSet(kSetProductPrograms, productFolder);
    ExtractX86Files(ports, archive, texts::title::kSuiteSetup);
}

void ExtractX86Files(Ports& ports, PackageArchive& archive, const std::string& title) {
    // The x86 folder is not created here; when it is missing the extraction
    // writes nothing. A link there (anyone may make one at the root of the
    // system drive) is left alone and said, and the job goes on.
    const std::string x86 = X86Folder(ports.system);
    if (ports.fs.IsLink(x86)) {
        ports.ui.ShowMessage(texts::X86LinkSkippedText(x86), title, MessageIcon::Exclamation, MessageButtons::Ok);
        return;
    }
    // Held from the owner's check to the end of the set.
    const auto folder = ports.fs.OpenFolder(x86);
    if (folder && !folder->OwnedByAdministrators()) GiveTreeToAdministrators(*folder);
    archive.ExtractFileSet(kSetX86Files, x86);
}

std::unique_ptr<OpenedFolder> TakeProductFolder(Ports& ports, const std::string& productFolder) {
    if (!ports.fs.FolderExists(productFolder)) ports.fs.CreateProtectedFolder(productFolder);
    auto folder = ports.fs.OpenFolder(productFolder);
    if (!folder) throw Error(std::string(kPathNotFound) + " '" + productFolder + "'");
    GiveTreeToAdministrators(*folder);
    return folder;
}

bool PromptRestart(Ports& ports, const std::function<void()>& endProgram) {
    const ServiceRegistration service = InstallService(ports);
    if (!service.ok) {
        ports.ui.ShowMessage(texts::ServiceNotRegisteredText(ServiceStepName(service.failedStep),
                                                             ServiceToolAnswer(service.failedRun)),
                             texts::title::kAntiMalwareSetup, MessageIcon::Exclamation, MessageButtons::Ok);
        // A command interpreter that could not be started: no restart.
        if (!service.AllStarted()) return false;
    }
    // However the box is closed, the restart follows.
    ports.ui.ShowMessage(texts::kRestartPrompt, texts::title::kAntiMalwareSetup, MessageIcon::Information,
                         MessageButtons::Ok);
    ports.processes.Start(Quoted(SystemToolPath(ports.system, "shutdown.exe")) + " -r -t 0", WindowStyle::Hidden, "");
    endProgram();
    return true;
}

void PauseSeconds(Ports& ports, std::int16_t seconds) {
    if (seconds > 59 || seconds < 0) return;
    const int target = (ports.clock.SecondOfMinute() + seconds) % 60;
    // The second that was read began at most one second before the read,
    // so the target second has surely begun once `seconds` whole seconds
    // have passed on the monotonic clock. A poll that comes that late ends
    // the pause even when it no longer sees the target second (a late poll
    // that skipped it), instead of waiting for it to come round again.
    const std::int64_t start = ports.clock.MonotonicMs();
    const std::int64_t begunBy = start + std::int64_t{seconds} * 1000;
    for (;;) {
        ports.ui.LetWindowsUpdate();
        ports.clock.Sleep(kPollMs);
        if (ports.clock.SecondOfMinute() == target) return;
        if (ports.clock.MonotonicMs() >= begunBy) return;
    }
}

}  // namespace zd
