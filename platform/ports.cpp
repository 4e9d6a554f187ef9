/*
 * Walks folder trees for deletion, for the ownership check and for handing them to the
 * administrators, and supplies the out-of-line defaults of FileSystem. Each walk lists a held
 * folder and opens subfolders through it, never by path; paths serve only for messages. Parents
 * stay open while their children are worked on, so the number of held folders grows with the
 * depth. A listing is only a snapshot, so the walks allow for entries that vanish or change after
 * it.
 */
#include "platform/ports.h"

#include "platform/error.h"

namespace zd {

namespace {

// True when read-only content lies anywhere below the folder.
bool HoldsReadOnly(OpenedFolder& folder) {
    for (const FolderItem& e : folder.List()) {
        if (e.kind == ItemKind::Link) continue;  // never entered; a link goes as a link
        // Tested before the kind, so a read-only subfolder counts even when it is empty.
        if (e.readOnly) return true;
        if (e.kind == ItemKind::Folder) {
            auto sub = folder.OpenFolder(e.name);
            if (sub && HoldsReadOnly(*sub)) return true;
        }
    }
    return false;
}

// Empties each subfolder before removing it. An error stops the walk at once, and what was deleted
// up to then stays deleted.
void RemoveContents(OpenedFolder& folder, bool force) {
    for (const FolderItem& e : folder.List()) {
        switch (e.kind) {
            case ItemKind::Missing:
                break;  // gone meanwhile
            case ItemKind::Link:
                folder.RemoveLink(e.name);
                break;
            case ItemKind::Folder: {
                auto sub = folder.OpenFolder(e.name);
                if (!sub) break;
                RemoveContents(*sub, force);
                // False means that something was created after the subfolder was listed. It is not
                // deleted in a second pass; the whole deletion fails instead.
                if (!sub->RemoveIfEmpty()) {
                    throw Error("Cannot delete the folder '" + sub->Path() + "': something new appeared in it");
                }
                break;
            }
            case ItemKind::File:
            case ItemKind::Other:
                folder.DeleteFile(e.name, force);
                break;
        }
    }
}

void GiveContentsToAdministrators(OpenedFolder& folder) {
    for (const FolderItem& e : folder.List()) {
        // Links, pipes and devices are neither entered nor changed.
        if (e.kind != ItemKind::File && e.kind != ItemKind::Folder) continue;
        // The item itself first: once a subfolder is the administrators',
        // nobody else can add to it before it is listed.
        if (folder.GiveItemToAdministrators(e.name).kind != ItemKind::Folder) continue;
        // Reached only when the call above itself found a folder, so a name that has turned into a
        // link since the listing is not entered.
        auto sub = folder.OpenFolder(e.name);
        if (sub) GiveContentsToAdministrators(*sub);
    }
}

// Returns the first reason found, and one from a subfolder passes up unchanged because it already
// carries the full path.
std::optional<std::string> WhyNotContents(OpenedFolder& folder) {
    for (const FolderItem& e : folder.List()) {
        const std::string path = folder.Path() + "\\" + e.name;
        switch (e.kind) {
            case ItemKind::Missing:
                // Goes on to the next entry, whereas the break below only leaves the switch and
                // lets the checks after it run.
                continue;  // gone meanwhile
            case ItemKind::Link:
                return "it holds '" + path + "', which is a link";
            case ItemKind::Other:
                return "it holds '" + path + "', which is a pipe or device";
            case ItemKind::File:
            case ItemKind::Folder:
                break;
        }
        // A listing need not tell the count of names, nor a pipe from a
        // file: then the name itself is looked at.
        if (e.kind == ItemKind::File) {
            // A count of 0 means the listing did not tell, so Look is asked; a listed count of 2
            // is refused without it. A file that has vanished by then passes these two tests, but
            // the owner test below answers false for it.
            const FolderItem seen = e.links != 0 ? e : folder.Look(e.name);
            if (seen.kind == ItemKind::Other) return "it holds '" + path + "', which is a pipe or device";
            if (seen.links > 1) return "it holds '" + path + "', which is a file with more than one name";
        }
        if (!folder.ItemOwnedByAdministrators(e.name)) return "it holds '" + path + "', which another account made";
        if (e.kind == ItemKind::Folder) {
            auto sub = folder.OpenFolder(e.name);
            // A subfolder that cannot be opened any more counts as a reason, since its contents
            // were not checked.
            if (!sub) return "it holds '" + path + "', which changed while it was looked at";
            if (auto why = WhyNotContents(*sub)) return why;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WhyNotAdministratorsOnly(OpenedFolder& folder) {
    if (!folder.OwnedByAdministrators()) return std::string("it was made by another account");
    return WhyNotContents(folder);
}

void GiveTreeToAdministrators(OpenedFolder& folder) {
    folder.GiveToAdministrators();
    GiveContentsToAdministrators(folder);
}

// The read-only scan walks the whole tree before the first removal. Force is still passed down, so
// a file made read-only after the scan fails in DeleteFile, when other items may already be gone.
void DeleteContents(OpenedFolder& folder, bool force) {
    if (!force && HoldsReadOnly(folder)) {
        throw Error(std::string(kPermissionDenied) + " '" + folder.Path() + "': it holds read-only content");
    }
    RemoveContents(folder, force);
}

void DeleteTree(std::unique_ptr<OpenedFolder> folder, bool force) {
    DeleteContents(*folder, force);
    // Copied first, because Path returns a reference into an object that a successful
    // RemoveIfEmpty leaves spent.
    const std::string path = folder->Path();
    if (!folder->RemoveIfEmpty()) throw Error("Cannot delete the folder '" + path + "': something new appeared in it");
}

// Throws rather than returning false, which a caller would take to mean that the folder holds
// something.
bool FileSystem::DeleteEmptyFolder(const std::string& path) {
    throw Error("Cannot remove the folder '" + path + "': this file system cannot tell an empty folder");
}

// Throws rather than falling back to CreateFolder, which would leave the caller with a folder
// lacking the promised owner and list.
void FileSystem::CreateProtectedFolder(const std::string& path) {
    throw Error("Cannot create the folder '" + path + "' owned by the administrators: this file system has no owners");
}

void FileSystem::CreatePrivateFolder(const std::string& path) {
    throw Error("Cannot create the folder '" + path + "' for administrators only: this file system has no access lists");
}

const char* CommonFolderName(CommonFolder folder) {
    switch (folder) {
        case CommonFolder::Desktop:
            return "AllUsersDesktop";
        case CommonFolder::StartMenu:
            return "AllUsersStartMenu";
        case CommonFolder::Startup:
            return "AllUsersStartup";
    }
    // Reached only by a value outside the three enumerators, which takes a cast to make.
    return "AllUsersUnknown";
}

}  // namespace zd
