// The decisions of the setup wizard's two pages (the agreement page and the
// options page), apart from the window that shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ports.h"

namespace zd {

// What the page handlers need of the wizard window.
class WizardView {
public:
    virtual ~WizardView() = default;
    virtual std::string PathText() = 0;                        // the path box on the agreement page
    virtual void SetPathDisplay(const std::string& text) = 0;  // the path shown on the options page
    virtual void SetOptionsChecked() = 0;  // the three shortcut and start-up options checked
    virtual void ShowOptionsPage() = 0;    // the options page shown, the agreement page hidden
    virtual void ShowAgreementPage() = 0;  // the agreement page shown, the options page hidden
    virtual bool ReadChecked() = 0;        // "I have Read and Accepted ..." checked
    virtual void SetInstallEnabled(bool enabled) = 0;  // the Finish button
};

// The least space, in units of 1024 bytes, that the install root's drive
// must have available for the current user.
inline constexpr std::uint64_t kMinimumAvailableKb = 2000;

// The setup source folder followed by "\files\EULA.txt".
std::string AgreementPath(const std::string& sourceFolder);

// Bare line feeds become carriage return and line feed (the edit control
// shows nothing else as a line break); everything else stays as it is.
std::string WithCrLf(std::string_view text);

// Reads the whole agreement file as single-byte text of Windows-1252 and
// gives it as UTF-8. Throws zd::Error with
// texts::kAgreementUnreadableMessage and the path when the file is missing,
// unreadable or empty.
std::string LoadAgreement(FileSystem& fs, const std::string& sourceFolder);

// The drive root named by the first three characters of a trimmed path
// ("C:\" for "C:\Program Files"); empty when they name no drive.
std::string DriveRootOf(const std::string& trimmedPath);

// True when the quotient of the available bytes by 1024 is at least 2000.
bool EnoughSpace(std::uint64_t availableBytes);

enum class NextOutcome {
    NotEnoughSpace,  // the space message; nothing else changes
    PathMissing,     // "Provided path does not exist!"; the path display is set
    OptionsPage,     // the options checked, the options page shown, the path display set
};

struct NextDecision {
    NextOutcome outcome;
    std::string path;  // the trimmed path
};

// The free-space test and the existence test of the Next button on the
// path as typed. A path that names no drive, or a drive that is not ready,
// counts as a path that does not exist.
NextDecision DecideNext(FileSystem& fs, const std::string& typedPath);

// The Next button: the decision, its message box and its changes to the
// window.
void WizardNext(Ports& ports, WizardView& view);

// The options page's Back button.
void WizardBack(WizardView& view);

// A click of the agreement check box: Finish is enabled exactly while it
// is checked.
void WizardReadClicked(WizardView& view);

}  // namespace zd
