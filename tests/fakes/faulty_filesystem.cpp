/*
 * Puts a recording, fault-injecting layer in front of another file system. The overrides here pass
 * through Enter first, which notes the call and may throw, so an injected failure stops the work
 * before the inner file system hears of it. Opened folders come back wrapped with a reference to
 * the same object, so work done by name inside a folder meets the same faults, ownership marks and
 * log as work done by path. The wrapped folders must be let go before the file system object is
 * destroyed.
 */
#include "tests/fakes/faulty_filesystem.h"

#include "platform/error.h"

namespace zd::test {
namespace {

// An opened folder whose calls go through the file system's record and
// injected failures, under the folder's path and the name given.
class FaultyFolder : public ForwardingFolder {
public:
    using Op = FaultyFileSystem::Op;
    // Takes over the inner folder but only refers to the owner, which the destructor still calls.
    FaultyFolder(std::unique_ptr<OpenedFolder> inner, FaultyFileSystem& owner)
        : ForwardingFolder(std::move(inner)), owner_(owner) {}
    // The end of the hold, in the record: the folder is let go.
    ~FaultyFolder() override { owner_.Released(Path()); }

    FolderItem Look(const std::string& n) override {
        Enter(Op::Look, At(n));
        return inner_->Look(n);
    }
    std::vector<FolderItem> List() override {
        Enter(Op::List, Path());
        return inner_->List();
    }
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& n) override {
        Enter(Op::OpenFolder, At(n));
        // Checked after Enter, so the refused attempt is in the record and an injected failure for
        // the same path wins over the sharing refusal.
        if (owner_.heldByOthers.count(At(n)) != 0) throw FolderInUse(At(n));
        auto sub = inner_->OpenFolder(n);
        // Null is passed on unwrapped; a wrapper around it would look like an opened folder to the
        // caller.
        if (!sub) return sub;
        return std::make_unique<FaultyFolder>(std::move(sub), owner_);
    }
    void CreateFolder(const std::string& n) override {
        Enter(Op::CreateFolder, At(n));
        inner_->CreateFolder(n);
    }
    // The returned file is the inner one, so writes through it are neither recorded nor made to
    // fail; only its creation is.
    std::unique_ptr<HeldFile> CreateNewFile(const std::string& n) override {
        Enter(Op::CreateNewFile, At(n));
        return inner_->CreateNewFile(n);
    }
    void SetNormalAttributes(const std::string& n) override {
        Enter(Op::SetNormalAttributes, At(n));
        inner_->SetNormalAttributes(n);
    }
    void DeleteFile(const std::string& n, bool force) override {
        // The fault is looked up under the bare path and " (forced)" goes only into the record, so
        // one fault covers forced and unforced deletions.
        owner_.Enter(Op::DeleteFile, At(n), At(n) + (force ? " (forced)" : ""));
        inner_->DeleteFile(n, force);
    }
    void RemoveLink(const std::string& n) override {
        Enter(Op::RemoveLink, At(n));
        inner_->RemoveLink(n);
    }
    void Rename(const std::string& from, const std::string& to) override {
        // The fault is keyed by the old name alone. In C:\d, renaming a to b looks up C:\d\a and
        // records "Rename C:\d\a -> C:\d\b".
        owner_.Enter(Op::Rename, At(from), At(from) + " -> " + At(to));
        inner_->Rename(from, to);
    }
    bool RemoveIfEmpty() override {
        Enter(Op::RemoveIfEmpty, Path());
        return inner_->RemoveIfEmpty();
    }
    void CheckInPlace() override {
        Enter(Op::CheckInPlace, Path());
        inner_->CheckInPlace();
    }
    bool OwnedByAdministrators() override {
        Enter(Op::OwnedByAdministrators, Path());
        // A marked path answers false without asking the inner folder; for an unmarked one the
        // real owner decides.
        if (owner_.foreignOwned.count(Path()) != 0) return false;
        return inner_->OwnedByAdministrators();
    }
    void GiveToAdministrators() override {
        Enter(Op::GiveToAdministrators, Path());
        inner_->GiveToAdministrators();
        // The mark goes only after the inner call has returned, so a failed handover leaves the
        // folder foreign.
        owner_.foreignOwned.erase(Path());
    }
    bool ItemOwnedByAdministrators(const std::string& n) override {
        // Shares its Op with the folder's own question, so a fault on C:\d\sub hits both the
        // parent asking about sub and sub asking about itself.
        Enter(Op::OwnedByAdministrators, At(n));
        if (owner_.foreignOwned.count(At(n)) != 0) return false;
        return inner_->ItemOwnedByAdministrators(n);
    }
    FolderItem GiveItemToAdministrators(const std::string& n) override {
        Enter(Op::GiveToAdministrators, At(n));
        FolderItem item = inner_->GiveItemToAdministrators(n);
        // The mark is cleared for a folder or for a file with exactly one link. Any other item,
        // such as a file with links == 2, stays foreign although the call returned normally.
        if (item.kind == ItemKind::Folder || (item.kind == ItemKind::File && item.links == 1)) {
            owner_.foreignOwned.erase(At(n));
        }
        return item;
    }

private:
    // The result is compared as exact text with the keys of faults_, heldByOthers and
    // foreignOwned, so tests must spell paths the same way, letter case included.
    std::string At(const std::string& n) const { return Path() + "\\" + n; }
    void Enter(Op op, const std::string& path) { owner_.Enter(op, path, path); }

    FaultyFileSystem& owner_;
};

}  // namespace

// These names begin the recorded entries, and HeldUntilLastWrite in job_world.h searches the log
// for several of them as text; a name changed only here would make that check overlook entries.
const char* FaultyFileSystem::OpName(Op op) {
    switch (op) {
        case Op::FileExists: return "FileExists";
        case Op::FolderExists: return "FolderExists";
        case Op::CreateFolder: return "CreateFolder";
        case Op::DeleteFile: return "DeleteFile";
        case Op::DeleteFolder: return "DeleteFolder";
        case Op::MoveFile: return "MoveFile";
        case Op::FilesIn: return "FilesIn";
        case Op::SetNormalAttributes: return "SetNormalAttributes";
        case Op::AvailableSpace: return "AvailableSpace";
        case Op::OpenRead: return "OpenRead";
        case Op::OpenAppend: return "OpenAppend";
        case Op::RemoveLinkAt: return "RemoveLinkAt";
        case Op::DeleteEmptyFolder: return "DeleteEmptyFolder";
        case Op::CreateProtectedFolder: return "CreateProtectedFolder";
        case Op::OpenFolder: return "OpenFolder";
        case Op::Look: return "Look";
        case Op::List: return "List";
        case Op::CreateNewFile: return "CreateNewFile";
        case Op::RemoveLink: return "RemoveLink";
        case Op::Rename: return "Rename";
        case Op::RemoveIfEmpty: return "RemoveIfEmpty";
        case Op::CheckInPlace: return "CheckInPlace";
        case Op::OwnedByAdministrators: return "OwnedByAdministrators";
        case Op::GiveToAdministrators: return "GiveToAdministrators";
    }
    return "?";
}

// A second call for the same operation and path replaces the earlier fault together with its
// remaining count. With times = 2 the first two calls throw and the third goes through; 0 never
// throws.
void FaultyFileSystem::Fail(Op op, const std::string& path, std::string description, int times) {
    faults_[{op, path}] = Fault{true, std::move(description), times};
}

// Uses the same map as Fail, so whichever of the two was called last for an operation and path
// holds.
void FaultyFileSystem::FailUnknown(Op op, const std::string& path, int times) {
    faults_[{op, path}] = Fault{false, {}, times};
}

// `path` is the key for the fault, `shown` the text for the record; they differ for forced
// deletions and for moves. The call is recorded before the fault is looked up, so failed attempts
// appear too.
void FaultyFileSystem::Enter(Op op, const std::string& path, const std::string& shown) {
    const std::string call = std::string(OpName(op)) + " " + shown;
    calls.push_back(call);
    if (log_) log_->push_back("fs: " + call);
    const auto it = faults_.find({op, path});
    // A used-up fault stays in the map with times 0 and counts as none.
    if (it == faults_.end() || it->second.times == 0) return;
    // A negative count is left alone, which makes the fault permanent until Heal or a replacement.
    if (it->second.times > 0) --it->second.times;
    ++injected;
    if (!it->second.withDescription) throw FaultWithoutDescription{};
    throw Error(it->second.description);
}

std::unique_ptr<OpenedFolder> FaultyFileSystem::OpenFolder(const std::string& path) {
    Enter(Op::OpenFolder, path, path);
    if (heldByOthers.count(path) != 0) throw FolderInUse(path);
    auto folder = inner_.OpenFolder(path);
    if (!folder) return folder;
    return std::make_unique<FaultyFolder>(std::move(folder), *this);
}

// Recorded under the same name as OpenFolder, so the log does not tell the two apart, though the
// inner file system is asked for the shell variant.
std::unique_ptr<OpenedFolder> FaultyFileSystem::OpenShellFolder(const std::string& path) {
    Enter(Op::OpenFolder, path, path);
    if (heldByOthers.count(path) != 0) throw FolderInUse(path);
    auto folder = inner_.OpenShellFolder(path);
    if (!folder) return folder;
    return std::make_unique<FaultyFolder>(std::move(folder), *this);
}

// An injected failure reaches the caller as an exception, not as the answer false.
bool FaultyFileSystem::FileExists(const std::string& path) {
    Enter(Op::FileExists, path, path);
    return inner_.FileExists(path);
}

bool FaultyFileSystem::FolderExists(const std::string& path) {
    Enter(Op::FolderExists, path, path);
    return inner_.FolderExists(path);
}

void FaultyFileSystem::CreateFolder(const std::string& path) {
    Enter(Op::CreateFolder, path, path);
    inner_.CreateFolder(path);
}

void FaultyFileSystem::DeleteFile(const std::string& path, bool force) {
    Enter(Op::DeleteFile, path, path + (force ? " (forced)" : ""));
    inner_.DeleteFile(path, force);
}

void FaultyFileSystem::DeleteFolder(const std::string& path, bool force) {
    Enter(Op::DeleteFolder, path, path + (force ? " (forced)" : ""));
    inner_.DeleteFolder(path, force);
}

// Only the source path selects a fault; one set for the destination is not found.
void FaultyFileSystem::MoveFile(const std::string& from, const std::string& to) {
    Enter(Op::MoveFile, from, from + " -> " + to);
    inner_.MoveFile(from, to);
}

std::vector<std::string> FaultyFileSystem::FilesIn(const std::string& folder) {
    Enter(Op::FilesIn, folder, folder);
    return inner_.FilesIn(folder);
}

void FaultyFileSystem::SetNormalAttributes(const std::string& path) {
    Enter(Op::SetNormalAttributes, path, path);
    inner_.SetNormalAttributes(path);
}

std::uint64_t FaultyFileSystem::AvailableSpace(const std::string& driveRoot) {
    Enter(Op::AvailableSpace, driveRoot, driveRoot);
    return inner_.AvailableSpace(driveRoot);
}

// Faults apply to the opening alone. The stream is handed out unwrapped, so later reads go
// straight to the inner file.
std::unique_ptr<InputFile> FaultyFileSystem::OpenRead(const std::string& path) {
    Enter(Op::OpenRead, path, path);
    return inner_.OpenRead(path);
}

std::unique_ptr<OutputFile> FaultyFileSystem::OpenAppend(const std::string& path) {
    Enter(Op::OpenAppend, path, path);
    return inner_.OpenAppend(path);
}

bool FaultyFileSystem::RemoveLinkAt(const std::string& path) {
    Enter(Op::RemoveLinkAt, path, path);
    return inner_.RemoveLinkAt(path);
}

// False can come only from the inner file system; an injected failure throws instead.
bool FaultyFileSystem::DeleteEmptyFolder(const std::string& path) {
    Enter(Op::DeleteEmptyFolder, path, path);
    return inner_.DeleteEmptyFolder(path);
}

void FaultyFileSystem::CreateProtectedFolder(const std::string& path) {
    Enter(Op::CreateProtectedFolder, path, path);
    inner_.CreateProtectedFolder(path);
}

}  // namespace zd::test
