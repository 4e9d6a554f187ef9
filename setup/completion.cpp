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
    JobX86Folder x86 = TakeX86Folder(ports);
    auto product = OpenJobFolder(ports.fs, productFolder);
    if (!product) throw Error(std::string(kPathNotFound) + " '" + productFolder + "'");
    CompleteInstall(ports, *product, x86, archive);
}

void CompleteInstall(Ports& ports, OpenedFolder& productFolder, JobX86Folder& x86, PackageArchive& archive) {
    // A main program that is not running is fine: the tool finds nothing.
    StartAndWait(ports, KillCommand(ports.system, product::kMainProgram), WindowStyle::Hidden);
    PauseSeconds(ports, kPauseAfterKill);
    archive.ExtractFileSet(kSetProductPrograms, productFolder);
    ExtractX86Files(ports, archive, x86, texts::title::kSuiteSetup);
}

std::unique_ptr<OpenedFolder> OpenJobFolder(FileSystem& fs, const std::string& path) {
    try {
        return fs.OpenFolder(path);
    } catch (const FolderInUse& e) {
        throw Error(texts::FolderInUseText(e.Path()));
    }
}

JobX86Folder TakeX86Folder(Ports& ports) {
    // The x86 folder is never created here; when it is missing the
    // extraction writes nothing. A link there (anyone may make one at the
    // root of the system drive) is left alone and said, and the job goes on.
    JobX86Folder x86;
    x86.path = X86Folder(ports.system);
    try {
        x86.folder = OpenJobFolder(ports.fs, x86.path);
    } catch (const LinkRefused&) {
        x86.skipped = texts::X86LinkSkippedText(x86.path);
        return x86;
    }
    if (!x86.folder) return x86;
    if (auto why = WhyNotAdministratorsOnly(*x86.folder)) {
        x86.folder.reset();
        x86.skipped = texts::X86NotAdoptedText(x86.path, *why);
        return x86;
    }
    GiveTreeToAdministrators(*x86.folder);
    return x86;
}

void ExtractX86Files(Ports& ports, PackageArchive& archive, JobX86Folder& x86, const std::string& title) {
    if (!x86.skipped.empty()) {
        ports.ui.ShowMessage(x86.skipped, title, MessageIcon::Exclamation, MessageButtons::Ok);
        return;
    }
    archive.ExtractFileSet(kSetX86Files, x86.folder.get(), x86.path);
}

std::unique_ptr<OpenedFolder> TakeProductFolder(Ports& ports, const std::string& productFolder) {
    // What another account could rename or replace above the folder would
    // let it swap the whole folder once the checks are done.
    if (auto above = ports.fs.AncestorOthersMayChange(productFolder)) {
        throw Error(texts::ProductFolderAncestorText(productFolder, *above));
    }
    auto folder = OpenJobFolder(ports.fs, productFolder);
    if (!folder) {
        ports.fs.CreateProtectedFolder(productFolder);
        folder = OpenJobFolder(ports.fs, productFolder);
        if (!folder) throw Error(std::string(kPathNotFound) + " '" + productFolder + "'");
    }
    // Looked at before anything changes; what somebody else could have made
    // or changed is not taken over.
    if (auto why = WhyNotAdministratorsOnly(*folder)) {
        throw Error(texts::ProductFolderNotAdoptedText(productFolder, *why));
    }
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
