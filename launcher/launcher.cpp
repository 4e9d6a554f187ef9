#include "launcher/launcher.h"

#include <vector>

#include "package/pins.h"
#include "platform/error.h"
#include "platform/text.h"
#include "product/layout.h"
#include "product/texts.h"

namespace zd {

std::string PrerequisitePath(const std::string& sourceFolder) {
    return product::DistributionFile(sourceFolder, product::kPrerequisiteFile);
}

namespace {

// The name of the private folder's subfolder that the installer gets as its
// TEMP and TMP.
constexpr char kTempFolder[] = "Temp";

// The prerequisite installer copied into a new folder that only the
// Administrators may write (checked there when the program carries its
// digest), with a subfolder of the same kind for its temporary files; the
// copy, the subfolder with whatever the installer left in it, and the
// folder go when this object ends.
class CheckedPrerequisite {
public:
    explicit CheckedPrerequisite(Ports& ports) : ports_(ports) {}
    CheckedPrerequisite(const CheckedPrerequisite&) = delete;
    CheckedPrerequisite& operator=(const CheckedPrerequisite&) = delete;
    ~CheckedPrerequisite() {
        try {
            if (!temp_.empty()) {
                if (auto held = ports_.fs.OpenFolder(temp_)) DeleteTree(std::move(held), true);
            }
            if (!copy_.empty() && ports_.fs.FileExists(copy_)) ports_.fs.DeleteFile(copy_, true);
            if (!folder_.empty()) ports_.fs.DeleteEmptyFolder(folder_);
        } catch (const Error&) {
            // Left in the Windows folder's Temp, readable by administrators only.
        }
    }

    // Copies `source` and, with a digest, checks the copy against it; the
    // path of the copy to start. Throws zd::Error naming `source` on a
    // mismatch or when it cannot be copied.
    std::string Prepare(const std::string& source, const std::string& pinned) {
        MakeFolder();
        copy_ = folder_ + "\\" + product::kPrerequisiteFile;
        {
            auto in = ports_.fs.OpenRead(source);
            auto out = ports_.fs.OpenAppend(copy_);
            if (!out) throw Error("Cannot copy '" + source + "' into '" + folder_ + "'");
            std::vector<char> block(1 << 16);
            for (;;) {
                const std::size_t got = in->Read(block.data(), block.size());
                if (got > 0 && !out->Write(block.data(), got)) {
                    out->Close();
                    throw Error("Cannot copy '" + source + "' into '" + folder_ + "'");
                }
                if (got < block.size()) break;
            }
            out->Close();
        }
        if (!pinned.empty()) {
            // The copy is what runs, so the copy is what is checked.
            auto copied = ports_.fs.OpenRead(copy_);
            CheckPinnedFile(*copied, pinned, source, nullptr);
        }
        // Its temporary files where nobody else can read or plant any.
        temp_ = folder_ + "\\" + kTempFolder;
        ports_.fs.CreatePrivateFolder(temp_);
        return copy_;
    }

    const std::string& Folder() const { return folder_; }
    const std::string& TempFolder() const { return temp_; }

private:
    void MakeFolder() {
        const std::string windows = TrimBlanks(ports_.system.WindowsDirectory());
        if (windows.empty()) throw Error("The system reports no Windows folder.");
        const std::string base = windows + "\\Temp\\" + product::kPrerequisiteFolderPrefix +
                                 std::to_string(ports_.clock.MonotonicMs() % 1000000000);
        // A name someone made first is passed over, never used.
        for (int i = 0;; ++i) {
            const std::string candidate = base + "." + std::to_string(i);
            try {
                ports_.fs.CreatePrivateFolder(candidate);
                folder_ = candidate;
                return;
            } catch (const Error&) {
                if (i >= 20) throw;
            }
        }
    }

    Ports& ports_;
    std::string folder_;
    std::string copy_;
    std::string temp_;
};

// Runs the prerequisite installer and waits for it. False when a pinned
// installer is not the released one, or cannot be copied to be checked:
// nothing was run.
bool RunPrerequisite(Ports& ports, WelcomeView& view) {
    const std::string path = PrerequisitePath(ports.system.SetupSourceFolder());
    std::string pinned;
    try {
        pinned = RequiredPrerequisitePin(ports.system, path);
    } catch (const Error& e) {
        ports.ui.ShowMessage(e.Description(), texts::title::kSuiteSetup, MessageIcon::Exclamation,
                             MessageButtons::Ok);
        return false;
    }
    // The copy and its folder go when this function returns, before the
    // wizard opens.
    CheckedPrerequisite checked(ports);
    std::string program;
    // Not started from a folder that a standard user may write, nor with
    // the administrator's own folder for temporary files: copied (and
    // checked, in a release) and started where only administrators can
    // write. A file that is not the released one changes nothing.
    try {
        program = checked.Prepare(path, pinned);
    } catch (const Error& e) {
        if (!pinned.empty()) {
            ports.ui.ShowMessage(e.Description(), texts::title::kSuiteSetup, MessageIcon::Exclamation,
                                 MessageButtons::Ok);
            return false;
        }
        // A developer or demo build without the installer: said, and the
        // wizard opens all the same.
        ports.ui.ShowMessage(texts::PrerequisiteFailedText(path, e.Description()), texts::title::kSuiteSetup,
                             MessageIcon::Exclamation, MessageButtons::Ok);
        return true;
    }
    std::unique_ptr<StartedProgram> installer;
    try {
        installer = ports.processes.StartWithEnvironment(
            Quoted(program), WindowStyle::Normal, checked.Folder(),
            {{"TEMP", checked.TempFolder()}, {"TMP", checked.TempFolder()}});
    } catch (const Error& e) {
        ports.ui.ShowMessage(texts::PrerequisiteFailedText(path, e.Description()), texts::title::kSuiteSetup,
                             MessageIcon::Exclamation, MessageButtons::Ok);
    }
    if (installer) {
        view.DisableAndHide();
        installer->Wait();
    }
    return true;
}

}  // namespace

void RunSetupButton(Ports& ports, WelcomeView& view) {
    // A prerequisite installer that is not the released one keeps the
    // wizard closed.
    if (!RunPrerequisite(ports, view)) return;
    view.EnableAndShow();
    view.ShowWizard();
}

bool ConfirmQuit(Ports& ports) {
    return ports.ui.ShowMessage(texts::kQuitQuestion, texts::title::kSuiteSetup, MessageIcon::Question,
                                MessageButtons::YesNo) == MessageAnswer::Yes;
}

}  // namespace zd
