// The file-system port over POSIX. Its path map turns the ports' Windows
// paths into host paths, in one of two ways:
//  - drive-rooted (tests): "X:\a\b" maps to <root>/X/a/b, drive letters
//    upper-cased; a path without a drive names nothing;
//  - host paths (the package tool, the benchmark): the path as it is.
// Paths and names are UTF-8 both ways, as on Windows; a path that is not
// UTF-8 is refused, and a host name that is not UTF-8 is reported.
// "\" and "/" both separate. Read-only is the owner's write bit; "normal
// attributes" sets it again. Links are symbolic links; the folder's
// "administrators only" access list is mode 0755 (only the owner writes).
#pragma once

#include <filesystem>
#include <string>

#include "platform/ports.h"

namespace zd {

class PosixFolder;

class PosixFileSystem : public FileSystem {
public:
    // Drive-rooted paths under `root`.
    explicit PosixFileSystem(std::filesystem::path root);
    // Host paths.
    struct HostPaths {};
    explicit PosixFileSystem(HostPaths);

    // The host path that a Windows path maps to. Throws zd::Error for a path
    // that names nothing on this host.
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
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& path) override;
    bool RemoveLinkAt(const std::string& path) override;
    bool DeleteEmptyFolder(const std::string& path) override;
    std::optional<std::string> AncestorOthersMayChange(const std::string& path) override;
    void CreateProtectedFolder(const std::string& path) override;
    void CreatePrivateFolder(const std::string& path) override;

    // Test helper: marks a file or folder read-only (clears the write bits).
    void SetReadOnly(const std::string& path);

    // For the opened folders: a port name as the host names it, and back.
    std::string HostNameOf(const std::string& name) const;
    std::string PortNameOf(const std::string& hostName, const std::string& folder) const;
    // OpenFolder with the adapter's own folder type.
    std::unique_ptr<PosixFolder> OpenFolderAt(const std::string& path) const;

private:
    // False when the path can name nothing on this host.
    bool Names(const std::string& windowsPath) const;
    // A host file name as the ports write it; throws when it is not UTF-8.
    std::string PortName(const std::string& hostName, const std::string& folder) const;

    std::filesystem::path root_;  // empty for host paths
    bool hostPaths_ = false;
};

}  // namespace zd
