/*
 * Builds the messages that carry run-time details by joining fixed wording with the caller's
 * paths, reasons or numbers. The functions keep no state and insert their string arguments
 * unchanged, so each argument has to fit the sentence around it.
 */
#include "product/texts.h"

namespace zd::texts {

std::string PrerequisiteFailedText(const std::string& path, const std::string& why) {
    // The first operand is made a std::string because two character arrays cannot be joined with
    // +.
    return std::string(kPrerequisiteFailedMessage) + kCrLf + path + kCrLf + kCrLf + why;
}

std::string DriveNotReadyText(const std::string& drive) { return "Drive " + drive + " is not ready."; }

std::string SetupErrorText(const std::string& description) {
    return std::string("Error encountered during Setup: ") + kCrLf + kCrLf + description;
}

std::string X86LinkSkippedText(const std::string& x86Folder) {
    return "The folder '" + x86Folder +
           "' is a link to another place; it was left as it is, and the files that belong in it were not written.";
}

std::string X86NotAdoptedText(const std::string& x86Folder, const std::string& why) {
    // The reason stands in parentheses in mid-sentence, so it reads properly as a phrase without a
    // full stop.
    return "The folder '" + x86Folder + "' was not made by the administrators alone (" + why +
           "); it was left as it is, and the files that belong in it were not written.";
}

std::string FolderInUseText(const std::string& folder) {
    return "The folder '" + folder +
           "' cannot be used: another program is using it. Close that program and try again; nothing was changed "
           "there.";
}

std::string ProductFolderNotAdoptedText(const std::string& folder, const std::string& why) {
    // The full stop after the reason is added here; a reason that brings its own would show two.
    return "The folder '" + folder + "' cannot be used: " + why +
           ". The setup installs only into a folder that administrators alone can change. Remove that folder or "
           "choose another install path; nothing was changed.";
}

// Both parameters are strings, so swapped arguments still compile: the product folder comes first,
// the folder above it second.
std::string ProductFolderAncestorText(const std::string& folder, const std::string& above) {
    return "The folder '" + folder + "' cannot be used: other accounts than the administrators may rename or change '" +
           above +
           "', a folder above it. Choose another install path, one that only administrators can change (for "
           "example under Program Files); nothing was changed.";
}

std::string RepairStageNotice(int stage) {
    // The total of 5 is fixed in the wording and the number is not checked against it; a change in
    // the repair's stages has to be made here too.
    return "Please Wait ... Stage " + std::to_string(stage) + " of 5 is completed.";
}

std::string RepairedText() {
    return std::string("Your Zedozivu's installation has been successfully repaired.") + kCrLf +
           "Please visit our website to download and apply any recent " + kCrLf +
           "software upgrades and signature updates that are available." + kCrLf + kCrLf + "Thank you.";
}

std::string MainProgramNotStartedText(const std::string& why) {
    return std::string(kMainProgramNotStarted) + kCrLf + kCrLf + why;
}

std::string RepairFailedText(const std::string& description) {
    // RunRepair replaces an empty description with kUnexpectedError before calling this, so its
    // message does not end in blank lines.
    return std::string("Zedozivu Suite could not be repaired.") + kCrLf + kCrLf + description;
}

// The full stop belongs to the name: stage 2 gives "STAGE 2.", which can close the first line of
// UninstallErrorText without further punctuation.
std::string UninstallStage(int stage) { return "STAGE " + std::to_string(stage) + "."; }

std::string UninstallErrorText(const std::string& stage, const std::string& description) {
    return "Error encountered during Zedozivu uninstall at: " + stage + kCrLf + kCrLf + description;
}

std::string ServiceNotRegisteredText(const std::string& step, const std::string& answer) {
    // The step is a bare command word and the answer continues the sentence as its verb phrase.
    // The service name is spelled out here, so changing product::kServiceName does not change this
    // text.
    return "The service ZedozivuService could not be registered: the service control tool's " + step +
           " command " + answer +
           ".\r\n\r\nThe protection of Zedozivu Anti-Malware Suite will not start until the service is "
           "registered.";
}

std::string ServiceNotDeletedText(std::uint32_t exitCode) {
    // The code is printed as unsigned decimal, so 0xC0000005 appears as 3221225477, not as a
    // negative number.
    return "The service ZedozivuService could not be deleted: the service control tool ended with exit code " +
           std::to_string(exitCode) + ".";
}

}  // namespace zd::texts
