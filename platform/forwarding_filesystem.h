// A file system that hands every call to another one: the base of
// decorators that change only a call or two (progress, injected failures).
#pragma once

#include "platform/ports.h"

namespace zd {

// Decorators derive from this, override the calls they change and leave the rest to the wrapped
// object. A call the wrapped file system makes on itself does not come back through the decorator:
// overriding DeleteFile does not show the files that an inner DeleteFolder removes. A new virtual
// with a default in FileSystem needs a forward here too, or the default would silently answer in
// place of the wrapped object.
class ForwardingFileSystem : public FileSystem {
public:
    // Keeps a reference and owns nothing, so the wrapped file system must outlive this object.
    explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

    bool FileExists(const std::string& p) override { return inner_.FileExists(p); }
    bool FolderExists(const std::string& p) override { return inner_.FolderExists(p); }
    void CreateFolder(const std::string& p) override { inner_.CreateFolder(p); }
    void DeleteFile(const std::string& p, bool force) override { inner_.DeleteFile(p, force); }
    void DeleteFolder(const std::string& p, bool force) override { inner_.DeleteFolder(p, force); }
    void MoveFile(const std::string& from, const std::string& to) override { inner_.MoveFile(from, to); }
    std::vector<std::string> FilesIn(const std::string& p) override { return inner_.FilesIn(p); }
    void SetNormalAttributes(const std::string& p) override { inner_.SetNormalAttributes(p); }
    std::uint64_t AvailableSpace(const std::string& p) override { return inner_.AvailableSpace(p); }
    std::unique_ptr<InputFile> OpenRead(const std::string& p) override { return inner_.OpenRead(p); }
    std::unique_ptr<OutputFile> OpenAppend(const std::string& p) override { return inner_.OpenAppend(p); }
    // The folder comes back unwrapped, so work done through it bypasses the decorator. To act on
    // that work, override this and wrap the result in a ForwardingFolder, after testing for
    // nullptr.
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& p) override { return inner_.OpenFolder(p); }
    // Goes straight to the inner object and not through this object's OpenFolder, so a decorator
    // that wraps opened folders has to override both.
    std::unique_ptr<OpenedFolder> OpenShellFolder(const std::string& p) override { return inner_.OpenShellFolder(p); }
    bool RemoveLinkAt(const std::string& p) override { return inner_.RemoveLinkAt(p); }
    bool DeleteEmptyFolder(const std::string& p) override { return inner_.DeleteEmptyFolder(p); }
    // Without this forward the base default would report that nobody else may change the folders
    // above, whatever the wrapped file system knows.
    std::optional<std::string> AncestorOthersMayChange(const std::string& p) override {
        return inner_.AncestorOthersMayChange(p);
    }
    void CreateProtectedFolder(const std::string& p) override { inner_.CreateProtectedFolder(p); }
    void CreatePrivateFolder(const std::string& p) override { inner_.CreatePrivateFolder(p); }

protected:
    FileSystem& inner_;
};

// An opened folder that hands every call to another one: the base of
// decorators of opened folders (a hook that acts before an operation).
class ForwardingFolder : public OpenedFolder {
public:
    // Takes ownership. The pointer must not be null, since every call dereferences it unchecked.
    explicit ForwardingFolder(std::unique_ptr<OpenedFolder> inner) : inner_(std::move(inner)) {}

    const std::string& Path() const override { return inner_->Path(); }
    FolderItem Look(const std::string& n) override { return inner_->Look(n); }
    std::vector<FolderItem> List() override { return inner_->List(); }
    // Subfolders come back unwrapped, or as nullptr when there is none. A hook that must also act
    // deeper in a recursive walk has to override this and wrap each subfolder.
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& n) override { return inner_->OpenFolder(n); }
    void CreateFolder(const std::string& n) override { inner_->CreateFolder(n); }
    std::unique_ptr<HeldFile> CreateNewFile(const std::string& n) override { return inner_->CreateNewFile(n); }
    void SetNormalAttributes(const std::string& n) override { inner_->SetNormalAttributes(n); }
    void DeleteFile(const std::string& n, bool force) override { inner_->DeleteFile(n, force); }
    void RemoveLink(const std::string& n) override { inner_->RemoveLink(n); }
    void Rename(const std::string& from, const std::string& to) override { inner_->Rename(from, to); }
    bool RemoveIfEmpty() override { return inner_->RemoveIfEmpty(); }
    void CheckInPlace() override { inner_->CheckInPlace(); }
    bool OwnedByAdministrators() override { return inner_->OwnedByAdministrators(); }
    bool ItemOwnedByAdministrators(const std::string& n) override { return inner_->ItemOwnedByAdministrators(n); }
    void GiveToAdministrators() override { inner_->GiveToAdministrators(); }
    FolderItem GiveItemToAdministrators(const std::string& n) override { return inner_->GiveItemToAdministrators(n); }

protected:
    std::unique_ptr<OpenedFolder> inner_;
};

}  // namespace zd
