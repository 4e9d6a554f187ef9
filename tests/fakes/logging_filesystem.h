// A file system that forwards to a real one and writes every change it is
// asked for into an event log, so tests can check the order of deletions,
// folder creations and link writes across ports.
#pragma once

#include <string>

#include "platform/forwarding_filesystem.h"
#include "platform/ports.h"
#include "tests/fakes/fakes.h"

namespace zd::test {

class LoggingFileSystem : public ForwardingFileSystem {
public:
    LoggingFileSystem(FileSystem& inner, EventLog& log) : ForwardingFileSystem(inner), log_(log) {}

    void CreateFolder(const std::string& path) override {
        log_.push_back("create folder: " + path);
        ForwardingFileSystem::CreateFolder(path);
    }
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
    std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
        log_.push_back("open read: " + path);
        return ForwardingFileSystem::OpenRead(path);
    }
    std::unique_ptr<OutputFile> OpenAppend(const std::string& path) override {
        log_.push_back("append: " + path);
        return ForwardingFileSystem::OpenAppend(path);
    }
    bool DeleteEmptyFolder(const std::string& path) override {
        log_.push_back("delete empty folder: " + path);
        return ForwardingFileSystem::DeleteEmptyFolder(path);
    }
    void RestrictToAdministrators(const std::string& folder) override {
        log_.push_back("restrict to administrators: " + folder);
        ForwardingFileSystem::RestrictToAdministrators(folder);
    }
    void CreatePrivateFolder(const std::string& path) override {
        log_.push_back("create private folder: " + path);
        ForwardingFileSystem::CreatePrivateFolder(path);
    }

private:
    EventLog& log_;
};

}  // namespace zd::test
