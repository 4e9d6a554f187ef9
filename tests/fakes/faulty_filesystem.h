// A file-system decorator that makes chosen operations on chosen paths fail,
// and records every call it passes on. Wraps the real file system of a
// TempArea (or any other), so the rest behaves as on the machine.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/forwarding_filesystem.h"
#include "platform/ports.h"
#include "tests/fakes/fakes.h"

namespace zd::test {

// Thrown for a failure that carries no description at all (not a
// std::exception).
struct FaultWithoutDescription {};

class FaultyFileSystem : public ForwardingFileSystem {
public:
    enum class Op {
        FileExists, FolderExists, CreateFolder, DeleteFile, DeleteFolder, MoveFile,
        FilesIn, SetNormalAttributes, AvailableSpace, OpenRead, OpenAppend,
        RemoveLinkAt, DeleteEmptyFolder, CreateProtectedFolder,
        // An opened folder's operations; the path is the folder's path, or
        // the folder's path, "\" and the name the operation is given. Its
        // SetNormalAttributes, DeleteFile and CreateFolder count as those of
        // the file system. GiveToAdministrators is the folder's own and
        // that of an item inside.
        OpenFolder, Look, List, CreateNewFile, RemoveLink, Rename, RemoveIfEmpty, CheckInPlace,
        OwnedByAdministrators, GiveToAdministrators,
    };
    static const char* OpName(Op op);

    explicit FaultyFileSystem(FileSystem& inner, EventLog* log = nullptr) : ForwardingFileSystem(inner), log_(log) {}

    // Makes `op` on exactly `path` throw zd::Error(description) (an empty
    // description gives a zd::Error without one). times < 0: every call.
    void Fail(Op op, const std::string& path, std::string description = "Permission denied", int times = -1);
    // Makes `op` on `path` throw FaultWithoutDescription.
    void FailUnknown(Op op, const std::string& path, int times = -1);
    void Heal() { faults_.clear(); }

    // Folders and files that someone else owns: an opened folder of such a
    // path, or a name of it inside its folder, is not OwnedByAdministrators
    // until it is given to them (its own GiveToAdministrators, or its
    // parent's for its name), whoever the file system below says owns it.
    std::set<std::string> foreignOwned;

    // Folders another program holds with write or delete rights: opening
    // one (by path or inside its parent) throws FolderInUse, as the
    // adapters do on a sharing violation.
    std::set<std::string> heldByOthers;

    // Every call as "<Op> <path>" ("MoveFile <from> -> <to>").
    std::vector<std::string> calls;
    // How many injected failures were thrown.
    int injected = 0;

    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    void CreateFolder(const std::string& path) override;
    void DeleteFile(const std::string& path, bool force) override;
    void DeleteFolder(const std::string& path, bool force) override;
    void MoveFile(const std::string& from, const std::string& to) override;
    std::vector<std::string> FilesIn(const std::string& folder) override;
    void SetNormalAttributes(const std::string& path) override;
    std::uint64_t AvailableSpace(const std::string& driveRoot) override;
    std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
    std::unique_ptr<OutputFile> OpenAppend(const std::string& path) override;
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& path) override;
    // Recorded and failed as OpenFolder.
    std::unique_ptr<OpenedFolder> OpenShellFolder(const std::string& path) override;
    bool RemoveLinkAt(const std::string& path) override;
    bool DeleteEmptyFolder(const std::string& path) override;
    void CreateProtectedFolder(const std::string& path) override;

    // Writes "fs: Release <path>" into the event log (not into `calls`)
    // when an opened folder is let go: the end of its hold.
    void Released(const std::string& path) {
        if (log_) log_->push_back("fs: Release " + path);
    }

    // Records the call and throws an injected failure for it, if any.
    void Enter(Op op, const std::string& path, const std::string& shown);

private:
    struct Fault {
        bool withDescription = true;
        std::string description;
        int times = -1;
    };
    EventLog* log_;
    std::map<std::pair<Op, std::string>, Fault> faults_;
};

}  // namespace zd::test
