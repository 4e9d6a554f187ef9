// Completion of an installation: remaining file sets, service, restart.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ports.h"

namespace zd {

class PackageArchive;

// Ends a running main program, pauses, then extracts the product programs
// into the product folder and the x86 files into the x86 folder, from the
// job's archive (the one the install extracted its first set from).
void CompleteInstall(Ports& ports, const std::string& productFolder, PackageArchive& archive);
// The same with an archive opened for the completion alone.
void CompleteInstall(Ports& ports, const std::string& productFolder);
// Registers the product service (InstallService). A command that failed is
// said in one message that names the service, the command and the tool's
// answer. When a command interpreter could not be started at all, returns
// false after that message (no restart). Otherwise shows the restart
// prompt, starts the restart, calls endProgram and returns true.
bool PromptRestart(Ports& ports, const std::function<void()>& endProgram);
void PauseSeconds(Ports& ports, std::int16_t seconds);

// The x86 set into the x86 folder. When that folder is a link, nothing is
// written: a message with the given title names the folder
// (texts::X86LinkSkippedText), and the caller goes on. A folder that neither
// the Administrators nor SYSTEM own (anyone may make one at the root of the
// system drive) first becomes the administrators', with everything in it
// (GiveTreeToAdministrators); the folder is held while the set is written.
void ExtractX86Files(Ports& ports, PackageArchive& archive, const std::string& title);

// The product folder of an install or a repair, before anything is
// written into it: a missing one is created owned by the Administrators
// with their list, given in the creation itself; then the folder is opened
// and it and everything in it become the administrators'
// (GiveTreeToAdministrators: a folder that was there may have been made and
// filled by anyone; nothing in it is deleted). It comes back held: while
// the caller keeps it, nobody can rename it away and put another folder in
// its place.
std::unique_ptr<OpenedFolder> TakeProductFolder(Ports& ports, const std::string& productFolder);

}  // namespace zd
