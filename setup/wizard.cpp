/*
 * Decides what the setup wizard's buttons do and prepares its agreement text, reaching the window
 * only through WizardView. For the Next button, WizardNext passes the typed path to DecideNext,
 * which only queries the file system and returns an outcome with the trimmed path; WizardNext then
 * turns that outcome into a message or a page change. Nothing is remembered between calls, so each
 * click judges the path box afresh.
 */
#include "setup/wizard.h"

#include "platform/error.h"
#include "platform/text.h"
#include "platform/windows_1252.h"
#include "product/layout.h"
#include "product/texts.h"

namespace zd {

std::string AgreementPath(const std::string& sourceFolder) {
    return product::DistributionFile(sourceFolder, product::kAgreementFile);
}

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it is. The test for i == 0 comes first
        // so that a leading line feed never reads before the start of the text.
        if (c == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += c;
    }
    return out;
}

std::string LoadAgreement(FileSystem& fs, const std::string& sourceFolder) {
    const std::string path = AgreementPath(sourceFolder);
    const std::string failure = std::string(texts::kAgreementUnreadableMessage) + texts::kCrLf + path;
    std::string text;
    try {
        auto file = fs.OpenRead(path);
        const std::int64_t length = file->Length();
        if (length > 0) {
            text.resize(static_cast<std::size_t>(length));
            // Cuts the buffer to what was really read, so a short read leaves no zero bytes at the
            // end and a read of nothing counts as empty below.
            text.resize(file->Read(text.data(), text.size()));
        }
    } catch (const Error&) {
        throw Error(failure);
    }
    if (text.empty()) throw Error(failure);
    // The file is single-byte text of Windows-1252, as the distribution
    // ships it; the windows take UTF-8.
    return WithCrLf(AnsiToUtf8(text));
}

std::string DriveRootOf(const std::string& trimmedPath) {
    if (trimmedPath.size() < 3) return {};
    const char letter = trimmedPath[0];
    const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if (!isLetter || trimmedPath[1] != ':' || trimmedPath[2] != '\\') return {};
    return trimmedPath.substr(0, 3);
}

// The division drops the remainder: 2,048,000 bytes gives 2000 and passes, 2,047,999 gives 1999
// and fails.
bool EnoughSpace(std::uint64_t availableBytes) { return availableBytes / 1024 >= kMinimumAvailableKb; }

NextDecision DecideNext(FileSystem& fs, const std::string& typedPath) {
    // Starts as PathMissing, so each early return below that sets no outcome reports a missing
    // path. Space is tested before the folder: a missing folder on a full drive gives
    // NotEnoughSpace.
    NextDecision d{NextOutcome::PathMissing, TrimBlanks(typedPath)};
    const std::string root = DriveRootOf(d.path);
    if (root.empty()) return d;
    std::uint64_t available = 0;
    try {
        available = fs.AvailableSpace(root);
    } catch (const Error&) {
        return d;  // a drive that is not ready
    }
    if (!EnoughSpace(available)) {
        d.outcome = NextOutcome::NotEnoughSpace;
        return d;
    }
    if (fs.FolderExists(d.path)) d.outcome = NextOutcome::OptionsPage;
    return d;
}

void WizardNext(Ports& ports, WizardView& view) {
    const NextDecision d = DecideNext(ports.fs, view.PathText());
    switch (d.outcome) {
        case NextOutcome::NotEnoughSpace:
            ports.ui.ShowMessage(texts::kNoSpaceMessage, texts::title::kSetup, MessageIcon::Critical,
                                 MessageButtons::Ok);
            return;
        case NextOutcome::OptionsPage:
            view.SetOptionsChecked();
            view.ShowOptionsPage();
            break;
        case NextOutcome::PathMissing:
            ports.ui.ShowMessage(texts::kPathMissingMessage, texts::title::kSetup, MessageIcon::Critical,
                                 MessageButtons::Ok);
            break;
    }
    // Reached for a missing path too; only the lack of space returns before it.
    view.SetPathDisplay(d.path);
}

void WizardBack(WizardView& view) { view.ShowAgreementPage(); }

void WizardReadClicked(WizardView& view) { view.SetInstallEnabled(view.ReadChecked()); }

}  // namespace zd
