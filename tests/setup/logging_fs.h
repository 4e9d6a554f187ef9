// A file system that forwards to a real one and writes every change it is
// asked for into an event log, so tests can check the order of deletions,
// folder creations and link writes across ports.
#pragma once

#include <string>

#include "platform/ports.h"
#include "tests/fakes/fakes.h"

namespace zd::test {

// The entry is written before the call is forwarded, so an operation that throws in the inner file
// system still stands in the log as attempted. Questions, SetNormalAttributes and RemoveLinkAt
// pass through without an entry.
class LoggingFileSystem : public FileSystem {
public:
    // Both are borrowed: the inner file system and the log must outlive this object.
    LoggingFileSystem(FileSystem& inner, EventLog& log) : inner_(inner), log_(log) {}

    bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
    bool FolderExists(const std::string& path) override { return inner_.FolderExists(path); }
    void CreateFolder(const std::string& path) override {
        log_.push_back("create folder: " + path);
        inner_.CreateFolder(path);
    }
    // The flag changes the entry's text: a forced deletion reads "delete file (forced): " and then
    // the path, a plain one "delete file: ". Expected entries must use the matching form.
    void DeleteFile(const std::string& path, bool force) override {
        log_.push_back(std::string("delete file") + (force ? " (forced): " : ": ") + path);
        inner_.DeleteFile(path, force);
    }
    void DeleteFolder(const std::string& path, bool force) override {
        log_.push_back(std::string("delete folder") + (force ? " (forced): " : ": ") + path);
        inner_.DeleteFolder(path, force);
    }
    void MoveFile(const std::string& from, const std::string& to) override {
        log_.push_back("move: " + from + " -> " + to);
        inner_.MoveFile(from, to);
    }
    std::vector<std::string> FilesIn(const std::string& folder) override { return inner_.FilesIn(folder); }
    void SetNormalAttributes(const std::string& path) override { inner_.SetNormalAttributes(path); }
    std::uint64_t AvailableSpace(const std::string& driveRoot) override { return inner_.AvailableSpace(driveRoot); }
    // Logged although it changes nothing, so that reads can be placed among the changes.
    std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
        log_.push_back("open read: " + path);
        return inner_.OpenRead(path);
    }
    std::unique_ptr<OutputFile> OpenAppend(const std::string& path) override {
        log_.push_back("append: " + path);
        return inner_.OpenAppend(path);
    }
    bool IsLink(const std::string& path) override { return inner_.IsLink(path); }
    bool RemoveLinkAt(const std::string& path) override { return inner_.RemoveLinkAt(path); }
    // Has its own wording, so it cannot be mistaken for DeleteFolder. The entry records the
    // attempt; whether the folder went is told only by the returned value.
    bool DeleteEmptyFolder(const std::string& path) override {
        log_.push_back("delete empty folder: " + path);
        return inner_.DeleteEmptyFolder(path);
    }
    void RestrictToAdministrators(const std::string& folder) override {
        log_.push_back("restrict to administrators: " + folder);
        inner_.RestrictToAdministrators(folder);
    }

private:
    FileSystem& inner_;
    EventLog& log_;
};

}  // namespace zd::test
