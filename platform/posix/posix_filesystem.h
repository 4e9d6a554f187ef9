// The file-system port over POSIX: Windows paths "X:\a\b" map to
// <root>/X/a/b, so native tests, tools and benchmarks run the core on real
// files. Drive letters are upper-cased; "\" and "/" both separate.
// Read-only is the owner's write bit; "normal attributes" sets it again.
// Links are symbolic links; the folder's "administrators only" access list
// is mode 0755 (only the owner writes).
#pragma once

#include <filesystem>
#include <string>

#include "platform/ports.h"

namespace zd {

class PosixFileSystem : public FileSystem {
public:
    explicit PosixFileSystem(std::filesystem::path root);

    // The host path that a Windows path maps to. Throws zd::Error for a path
    // without a drive.
    std::filesystem::path HostPath(const std::string& windowsPath) const;
    const std::filesystem::path& Root() const { return root_; }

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
    bool IsLink(const std::string& path) override;
    bool RemoveLinkAt(const std::string& path) override;
    bool DeleteEmptyFolder(const std::string& path) override;
    void RestrictToAdministrators(const std::string& folder) override;

    // Test helper: marks a file or folder read-only (clears the write bits).
    void SetReadOnly(const std::string& path);

private:
    std::filesystem::path root_;
};

}  // namespace zd
