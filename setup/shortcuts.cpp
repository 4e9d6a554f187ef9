#include "setup/shortcuts.h"

#include <memory>
#include <string>

#include "platform/error.h"
#include "product/layout.h"
#include "product/texts.h"

namespace zd {
namespace {

using product::kManualLinkFile;
using product::kProgramLinkFile;

struct LinkPaths {
    std::string program;  // <folder>\Zedozivu Anti-Malware Suite.lnk
    std::string manual;   // <folder>\Zedozivu Anti-Malware User Manual.lnk
};

LinkPaths LinksIn(const std::string& folder) {
    return {folder + "\\" + kProgramLinkFile, folder + "\\" + kManualLinkFile};
}

// A link into the product folder: a normal window, no arguments, no hot key,
// no icon of its own.
ShortcutSpec ProductLink(const std::string& linkPath, const std::string& installRoot, const char* file,
                         const char* description) {
    ShortcutSpec shortcut;
    shortcut.linkPath = linkPath;
    shortcut.target = product::ProductFile(installRoot, file);
    shortcut.description = description;
    shortcut.workingDirectory = product::ProductFolder(installRoot);
    shortcut.windowStyle = WindowStyle::Normal;
    return shortcut;
}

ShortcutSpec ProgramLink(const std::string& linkPath, const std::string& installRoot) {
    return ProductLink(linkPath, installRoot, product::kMainProgram, texts::kProgramLinkDescription);
}

ShortcutSpec ManualLink(const std::string& linkPath, const std::string& installRoot) {
    return ProductLink(linkPath, installRoot, product::kManual, texts::kManualLinkDescription);
}

// Clears the names about to be written in the held folder: the program
// link's name (a file, a link as a link, or a folder with all it holds) and,
// with `manualToo`, a file or link under the manual link's name.
void ClearNames(OpenedFolder& folder, bool manualToo) {
    const FolderItem program = folder.Look(kProgramLinkFile);
    if (program.kind == ItemKind::File) {
        folder.DeleteFile(kProgramLinkFile, false);
    } else if (program.kind == ItemKind::Link) {
        folder.RemoveLink(kProgramLinkFile);
    } else if (program.kind == ItemKind::Folder) {
        if (auto sub = folder.OpenFolder(kProgramLinkFile)) DeleteTree(std::move(sub), true);
    }
    if (!manualToo) return;
    const FolderItem manual = folder.Look(kManualLinkFile);
    if (manual.kind == ItemKind::File) {
        folder.DeleteFile(kManualLinkFile, false);
    } else if (manual.kind == ItemKind::Link) {
        folder.RemoveLink(kManualLinkFile);
    }
}

// Opens a folder the links go into; it must exist.
std::unique_ptr<OpenedFolder> OpenLinkFolder(FileSystem& fs, const std::string& path) {
    auto folder = fs.OpenShellFolder(path);
    if (!folder) throw Error(std::string(kPathNotFound) + ": '" + path + "'");
    return folder;
}

// Writes one link file under `name` in the held folder, where ClearNames
// left nothing of that name: the shell makes the bytes, and they go into a
// new file created inside the folder, never by looking the link's path up.
// A folder at the name (only ever the manual link's: it is not cleared)
// fails the save; a write that fails takes its part-written file away.
void SaveLink(Ports& ports, OpenedFolder& folder, const std::string& name, const ShortcutSpec& shortcut) {
    const std::string failure = "Unable to save shortcut \"" + shortcut.linkPath + "\".";
    if (folder.Look(name).kind == ItemKind::Folder) throw Error(failure);
    const std::string bytes = ports.shell.LinkFileBytes(shortcut);
    auto file = folder.CreateNewFile(name);
    if (!file->Write(bytes.data(), bytes.size())) {
        const std::string reason = file->FailureReason();
        file->Close();
        file.reset();
        try {
            folder.DeleteFile(name, true);
        } catch (const Error&) {
            // The failed write is what is reported.
        }
        throw Error(reason.empty() ? failure : failure + " " + reason);
    }
    file->CheckInPlace();
    file->Close();
}

// Clears both names, then writes the program link and the manual link.
void WriteBothLinks(Ports& ports, OpenedFolder& folder, const std::string& installRoot) {
    const LinkPaths links = LinksIn(folder.Path());
    ClearNames(folder, true);
    SaveLink(ports, folder, kProgramLinkFile, ProgramLink(links.program, installRoot));
    SaveLink(ports, folder, kManualLinkFile, ManualLink(links.manual, installRoot));
}

}  // namespace

void CreateDesktopShortcut(Ports& ports, const std::string& installRoot) {
    const auto desktop = OpenLinkFolder(ports.fs, ports.shell.SpecialFolder(CommonFolder::Desktop));
    WriteBothLinks(ports, *desktop, installRoot);
}

void CreateStartMenuShortcut(Ports& ports, const std::string& installRoot) {
    const std::string startMenu = ports.shell.SpecialFolder(CommonFolder::StartMenu);
    // Each level opened inside the one above; the start menu's "Programs"
    // folder is taken to exist, the product's is created when missing.
    const auto programs = OpenLinkFolder(ports.fs, startMenu + "\\" + product::kProgramsFolder);
    auto folder = programs->OpenFolder(product::kMenuFolder);
    if (!folder) {
        programs->CreateFolder(product::kMenuFolder);
        folder = programs->OpenFolder(product::kMenuFolder);
        if (!folder) throw Error(std::string(kPathNotFound) + ": '" + startMenu + product::kStartMenuSubfolder + "'");
    }
    WriteBothLinks(ports, *folder, installRoot);
}

void CreateStartUpShortcut(Ports& ports, const std::string& installRoot) {
    const auto startUp = OpenLinkFolder(ports.fs, ports.shell.SpecialFolder(CommonFolder::Startup));
    ClearNames(*startUp, false);
    SaveLink(ports, *startUp, kProgramLinkFile, ProgramLink(LinksIn(startUp->Path()).program, installRoot));
}

}  // namespace zd
