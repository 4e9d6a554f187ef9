// What the program says: the titles and texts of its message boxes, its
// notices and the descriptions it writes into shortcuts and the service
// entry, in one place. The texts are the product's own, odd spellings
// included; tests compare against their own copies on purpose.
//
// The failure words of the system (platform/error.h) and the captions and
// labels of the windows (app/app.rc) live where they are made.
#pragma once

#include <cstdint>
#include <string>

namespace zd::texts {

// A line break in a message box's text.
inline constexpr char kCrLf[] = "\r\n";

// ----------------------------------------------------------------------------
// Message box titles, by their text: several messages share one.

namespace title {
inline constexpr char kSetup[] = "Setup";
inline constexpr char kSuiteSetup[] = "Zedozivu Suite Setup";
inline constexpr char kAntiMalwareSetup[] = "Zedozivu Anti-Malware Setup";
inline constexpr char kAntiMalwareSuiteSetup[] = "Zedozivu Anti-Malware Suite Setup";
inline constexpr char kRepair[] = "Repair";
inline constexpr char kZedozivuRepair[] = "Zedozivu Repair";
inline constexpr char kUninstall[] = "Uninstall";
inline constexpr char kZedozivuUninstall[] = "Zedozivu Uninstall";
inline constexpr char kSuiteUninstall[] = "Zedozivu Suite Uninstall";
inline constexpr char kFolderBrowser[] = "Browse to installation path...";
}  // namespace title

// ----------------------------------------------------------------------------
// Start-up and the welcome dialog (title::kSuiteSetup)

inline constexpr char kQuitQuestion[] = "Do you want to exit Zedozivu Anti-Malware Setup?";
inline constexpr char kPrerequisiteFailedMessage[] = "The prerequisite installer cannot be started:";
// Shown at start-up when the setup's lock exists but this copy may not open
// it: some other program made it, not another copy of the setup.
inline constexpr char kLockHeldMessage[] =
    "Another program holds the lock of Zedozivu Suite Setup, so the setup cannot start.\r\n\r\n"
    "Close that program or restart Windows, then start the setup again.";
// kPrerequisiteFailedMessage, the installer's path and why it did not start.
std::string PrerequisiteFailedText(const std::string& path, const std::string& why);

// The folder browser (title::kFolderBrowser): "Drive D: is not ready."
std::string DriveNotReadyText(const std::string& drive);

// ----------------------------------------------------------------------------
// The wizard's pages (title::kSetup)

inline constexpr char kNoSpaceMessage[] = "Minimum disk space reqirement is 2.0 MegaBytes.";
inline constexpr char kPathMissingMessage[] = "Provided path does not exist!";
inline constexpr char kAgreementUnreadableMessage[] = "The license agreement cannot be read:";

// ----------------------------------------------------------------------------
// The install and its completion

inline constexpr char kInstallPathMissing[] = "Install path does not exist!";  // title::kSetup
inline constexpr char kOverrideQuestion[] =                                    // title::kSetup
    "An installation already exist in specified path.\r\nDo you want to override it?";
inline constexpr char kInstallNotice[] = "Please Wait ... Installation is in progress ...";
inline constexpr char kInstalled[] = "Zedozivu Suite was successfully installed.";  // title::kAntiMalwareSuiteSetup
inline constexpr char kRestartPrompt[] =  // title::kAntiMalwareSetup
    "Please save all work and close all programs. Windows will restart on clicking OK.";
// A command of the service's registration failed (title::kAntiMalwareSetup,
// shown before the restart prompt): the service, the command and the
// service tool's answer in words.
std::string ServiceNotRegisteredText(const std::string& step, const std::string& answer);
// "Error encountered during Setup: " and the failure's description
// (title::kSuiteSetup).
std::string SetupErrorText(const std::string& description);
// The x86 folder that is a link was left alone (title::kSuiteSetup in the
// install, title::kZedozivuRepair in the repair).
std::string X86LinkSkippedText(const std::string& x86Folder);
// The x86 folder is not one only administrators can have made or changed
// (`why`: WhyNotAdministratorsOnly); it was left alone (titles as above).
std::string X86NotAdoptedText(const std::string& x86Folder, const std::string& why);

// ----------------------------------------------------------------------------
// The folders the jobs work in (install, repair: behind their failure
// texts; uninstall: behind its stage)

// Another program holds the folder with the right to write in it, delete
// or rename it.
std::string FolderInUseText(const std::string& folder);
// The existing product folder is not one only administrators can have made
// or changed (`why`: WhyNotAdministratorsOnly); nothing was changed.
std::string ProductFolderNotAdoptedText(const std::string& folder, const std::string& why);
// A folder above the product folder (`above`) is one that somebody else
// than the administrators may rename, replace or change; nothing was
// changed.
std::string ProductFolderAncestorText(const std::string& folder, const std::string& above);

// ----------------------------------------------------------------------------
// The repair

inline constexpr char kRepairStartNotice[] = "Please Wait ...";
inline constexpr char kRepairClosePrompt[] =  // title::kRepair
    "Please ensure Zedozivu Suite is closed before clicking OK.";
inline constexpr char kMainProgramNotStarted[] = "The main program of Zedozivu Suite could not be started.";
inline constexpr char kUnexpectedError[] = "An unexpected error occurred.";
// "Please Wait ... Stage <n> of 5 is completed."
std::string RepairStageNotice(int stage);
// The repair's success (title::kZedozivuRepair).
std::string RepairedText();
// kMainProgramNotStarted and why (title::kZedozivuRepair).
std::string MainProgramNotStartedText(const std::string& why);
// "Zedozivu Suite could not be repaired." and the failure's description
// (title::kRepair).
std::string RepairFailedText(const std::string& description);

// ----------------------------------------------------------------------------
// The uninstall

inline constexpr char kProductNotFound[] =  // title::kUninstall
    "Zedozivu was not found in the specified install path!";
inline constexpr char kServiceUninstalled[] =  // title::kZedozivuUninstall
    "Zedozivu Anti-Malware Service successfully uninstalled.";
inline constexpr char kTrayPrompt[] =  // title::kUninstall
    "Please ensure Zedozivu's Icon is no longer in the System Tray before clicking OK.";
inline constexpr char kServiceUnconfirmed[] =
    "The service ZedozivuService may not have been deleted: the service control tool gave back no exit status.";
inline constexpr char kUninstalled[] =  // title::kSetup
    "Zedozivu Suite was successfully uninstalled. Thanks for using this software.";
inline constexpr char kUninstalledWithLeftovers[] =  // title::kSetup
    "Zedozivu Suite uninstall has finished, but some items could not be removed. "
    "Thanks for using this software.";
// The name of the uninstall's stage <n>, 1 to 5: "STAGE <n>.".
std::string UninstallStage(int stage);
// A failed step, under its stage (title::kSuiteUninstall).
std::string UninstallErrorText(const std::string& stage, const std::string& description);
// The service tool's exit status when the service was not deleted.
std::string ServiceNotDeletedText(std::uint32_t exitCode);

// ----------------------------------------------------------------------------
// Descriptions the setup writes

inline constexpr char kProgramLinkDescription[] = "Opens Zedozivu Anti-Malware";
inline constexpr char kManualLinkDescription[] = "Opens Zedozivu Anti-Malware's Documentation";
inline constexpr char kServiceDescription[] =
    "Protects your computer from threats. Executes vital functions that are critical for Zedozivu "
    "Anti-Malware Suite to work.";

}  // namespace zd::texts
