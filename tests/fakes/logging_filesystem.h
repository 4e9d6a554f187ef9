// A file system that forwards to a real one and writes every change it is
// asked for into an event log, so tests can check the order of deletions,
// folder creations and link writes across ports.
#pragma once

#include <string>

#include "platform/forwarding_filesystem.h"
#include "platform/ports.h"
#include "tests/fakes/fakes.h"

namespace zd::test {

// Each logged change is written down before it is forwarded, so an entry means the change was
// asked for, not that it succeeded: it stays when the call throws. Calls not overridden here go
// through the base class without an entry.
class LoggingFileSystem : public ForwardingFileSystem {
public:
    // The log is kept by reference and must outlive this object and the folders opened through it.
    LoggingFileSystem(FileSystem& inner, EventLog& log) : ForwardingFileSystem(inner), log_(log) {}

    void CreateFolder(const std::string& path) override {
        log_.push_back("create folder: " + path);
        ForwardingFileSystem::CreateFolder(path);
    }
    // Forced and plain deletions get different texts: C:\a gives "delete file (forced): C:\a" or
    // "delete file: C:\a", so a test must expect the right one.
    void DeleteFile(const std::string& path, bool force) override {
        log_.push_back(std::string("delete file") + (force ? " (forced): " : ": ") + path);
        ForwardingFileSystem::DeleteFile(path, force);
    }
    void DeleteFolder(const std::string& path, bool force) override {
        log_.push_back(std::string("delete folder") + (force ? " (forced): " : ": ") + path);
        ForwardingFileSystem::DeleteFolder(path, force);
    }
    void MoveFile(const std::string& from, const std::string& to) override {
        log_.push_back("move: " + from + " -> " + to);
        ForwardingFileSystem::MoveFile(from, to);
    }
    // Opening for reading changes nothing but is logged too, which lets tests place reads among
    // the changes.
    std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
        log_.push_back("open read: " + path);
        return ForwardingFileSystem::OpenRead(path);
    }
    // One entry stands for the opening; the writes made through the returned file add none.
    std::unique_ptr<OutputFile> OpenAppend(const std::string& path) override {
        log_.push_back("append: " + path);
        return ForwardingFileSystem::OpenAppend(path);
    }
    // The opening itself leaves no entry; only the changes made through the returned wrapper do.
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& path) override {
        auto folder = ForwardingFileSystem::OpenFolder(path);
        // Null must stay null for the caller, so it is not wrapped.
        if (!folder) return folder;
        return std::make_unique<Folder>(std::move(folder), log_);
    }
    std::unique_ptr<OpenedFolder> OpenShellFolder(const std::string& path) override {
        auto folder = ForwardingFileSystem::OpenShellFolder(path);
        if (!folder) return folder;
        return std::make_unique<Folder>(std::move(folder), log_);
    }
    // The entry is written before the result is known, so it appears even when the answer is
    // false.
    bool DeleteEmptyFolder(const std::string& path) override {
        log_.push_back("delete empty folder: " + path);
        return ForwardingFileSystem::DeleteEmptyFolder(path);
    }
    void CreateProtectedFolder(const std::string& path) override {
        log_.push_back("create protected folder: " + path);
        ForwardingFileSystem::CreateProtectedFolder(path);
    }
    void CreatePrivateFolder(const std::string& path) override {
        log_.push_back("create private folder: " + path);
        ForwardingFileSystem::CreatePrivateFolder(path);
    }

private:
    // The changes made inside an opened folder, logged with full paths.
    class Folder : public ForwardingFolder {
    public:
        // Owns the inner folder and shares the file system's log, so entries from both fall into
        // one sequence.
        Folder(std::unique_ptr<OpenedFolder> inner, EventLog& log) : ForwardingFolder(std::move(inner)), log_(log) {}
        // Wraps subfolders again, so changes at any depth are logged.
        std::unique_ptr<OpenedFolder> OpenFolder(const std::string& n) override {
            auto sub = inner_->OpenFolder(n);
            if (!sub) return sub;
            return std::make_unique<Folder>(std::move(sub), log_);
        }
        // Uses the same wording as the call by path, so a test's expected entry does not depend on
        // which way the folder was created.
        void CreateFolder(const std::string& n) override {
            log_.push_back("create folder: " + At(n));
            inner_->CreateFolder(n);
        }
        std::unique_ptr<HeldFile> CreateNewFile(const std::string& n) override {
            log_.push_back("create file: " + At(n));
            return inner_->CreateNewFile(n);
        }
        void DeleteFile(const std::string& n, bool force) override {
            log_.push_back(std::string("delete file") + (force ? " (forced): " : ": ") + At(n));
            inner_->DeleteFile(n, force);
        }
        void RemoveLink(const std::string& n) override {
            log_.push_back("remove link: " + At(n));
            inner_->RemoveLink(n);
        }
        // Logged as "move: ", like MoveFile, with both names made into full paths.
        void Rename(const std::string& from, const std::string& to) override {
            log_.push_back("move: " + At(from) + " -> " + At(to));
            inner_->Rename(from, to);
        }
        // Also logged when the folder turns out not to be empty; the returned value tells whether
        // it went.
        bool RemoveIfEmpty() override {
            log_.push_back("remove folder if empty: " + Path());
            return inner_->RemoveIfEmpty();
        }
        void GiveToAdministrators() override {
            log_.push_back("give to administrators: " + Path());
            inner_->GiveToAdministrators();
        }
        // Gives the same text as the item's own GiveToAdministrators would, so the log does not
        // show whether the parent or the folder itself was asked.
        FolderItem GiveItemToAdministrators(const std::string& n) override {
            log_.push_back("give to administrators: " + At(n));
            return inner_->GiveItemToAdministrators(n);
        }

    private:
        // Builds the full path that makes entries from inside a folder comparable with those of
        // calls by path.
        std::string At(const std::string& n) const { return Path() + "\\" + n; }
        EventLog& log_;
    };

    EventLog& log_;
};

}  // namespace zd::test
