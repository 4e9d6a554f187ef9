// Completion of an installation: remaining file sets, service, restart.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ports.h"

namespace zd {

class PackageArchive;

// The x86 folder of a job, taken once at the job's start (TakeX86Folder)
// and held until the job's last write in it.
struct JobX86Folder {
    std::string path;
    std::unique_ptr<OpenedFolder> folder;  // nullptr: no folder there, or skipped
    std::string skipped;                   // the message that says why it is skipped; empty: not skipped
};

// Ends a running main program, pauses, then extracts the product programs
// into the held product folder and the x86 files into the x86 folder the
// job took, from the job's archive (the one the install extracted its first
// set from).
void CompleteInstall(Ports& ports, OpenedFolder& productFolder, JobX86Folder& x86, PackageArchive& archive);
// The same with the product folder opened, the x86 folder taken and the
// archive opened for the completion alone.
void CompleteInstall(Ports& ports, const std::string& productFolder);
// Registers the product service (InstallService). A command that failed is
// said in one message that names the service, the command and the tool's
// answer. When a command interpreter could not be started at all, returns
// false after that message (no restart). Otherwise shows the restart
// prompt, starts the restart, calls endProgram and returns true.
bool PromptRestart(Ports& ports, const std::function<void()>& endProgram);
void PauseSeconds(Ports& ports, std::int16_t seconds);

// Opens the x86 folder once for the job, before the job changes anything,
// and holds it: the x86 set is written through this opening or not at all.
// A link there, or a folder that only administrators can have made or
// changed (WhyNotAdministratorsOnly), is left as it is: `skipped` says so
// (texts::X86LinkSkippedText, texts::X86NotAdoptedText) and the job goes
// on. A folder that passes gets the administrators' list, it and everything
// in it (GiveTreeToAdministrators). A missing folder, or a file at its
// name, is no folder: the set writes nothing. Throws
// texts::FolderInUseText when another program holds the folder.
JobX86Folder TakeX86Folder(Ports& ports);
// The x86 set into the folder the job took; when it was skipped, the
// message with the given title instead, and the caller goes on.
void ExtractX86Files(Ports& ports, PackageArchive& archive, JobX86Folder& x86, const std::string& title);

// The product folder of an install or a repair, before anything is
// written into it: every folder above it must be one only administrators
// can change (FileSystem::AncestorOthersMayChange), else the job stops here
// with texts::ProductFolderAncestorText; a missing one is created owned by the Administrators
// with their list, given in the creation itself; an existing one must be
// one that only administrators can have made or changed (the folder and
// everything in it, WhyNotAdministratorsOnly), else the job stops here
// with texts::ProductFolderNotAdoptedText and nothing in it is touched.
// Then it and everything in it get the administrators' list
// (GiveTreeToAdministrators). It comes back held, shared with readers only
// (texts::FolderInUseText when another program holds it): while the
// caller keeps it, nobody can write in it, rename it away or put another
// folder in its place. The caller keeps it until its last write there.
std::unique_ptr<OpenedFolder> TakeProductFolder(Ports& ports, const std::string& productFolder);

// Opens a folder a job works in (FileSystem::OpenFolder), saying a folder
// another program holds in the job's words (texts::FolderInUseText).
std::unique_ptr<OpenedFolder> OpenJobFolder(FileSystem& fs, const std::string& path);

}  // namespace zd
