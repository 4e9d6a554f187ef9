// The file-system port over the Win32 API (UTF-8 paths, handed to the wide calls).
#pragma once

#include "platform/ports.h"

namespace zd {

class Win32FileSystem : public FileSystem {
public:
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
    bool RemoveLinkAt(const std::string& path) override;
    bool DeleteEmptyFolder(const std::string& path) override;
    std::unique_ptr<OpenedFolder> OpenShellFolder(const std::string& path) override;
    std::optional<std::string> AncestorOthersMayChange(const std::string& path) override;
    void CreateProtectedFolder(const std::string& path) override;
    void CreatePrivateFolder(const std::string& path) override;

    // How long the append-open keeps trying while another program (a
    // real-time scanner, typically) holds the file without sharing it.
    static constexpr unsigned kSharingRetryMs = 1000;
};

}  // namespace zd
