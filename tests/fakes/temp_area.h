// A fresh, empty folder on the real file system of the platform the tests
// run on, with the file-system adapter of that platform: the POSIX adapter
// natively, the Win32 adapter under Wine. Removed again on destruction.
#pragma once

#include <memory>
#include <string>

#include "platform/ports.h"

namespace zd::test {

class TempArea {
public:
    TempArea();
    ~TempArea();
    TempArea(const TempArea&) = delete;
    TempArea& operator=(const TempArea&) = delete;

    FileSystem& Fs() { return *fs_; }
    // Windows path of the fresh folder, without a trailing backslash.
    const std::string& Folder() const { return folder_; }
    // Folder() + "\" + name.
    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

    // Helpers that go around the port, for arranging and checking.
    void WriteFile(const std::string& path, const std::string& content);
    std::string ReadFile(const std::string& path);
    void MakeFolder(const std::string& path);  // with parents
    void SetReadOnly(const std::string& path);
    bool IsReadOnly(const std::string& path);
    // A symbolic link at `link` to `target` (Windows paths; the target need
    // not exist). Under Wine it is a Unix symbolic link made by the host's
    // ln, which Wine shows as a reparse point when it points to a folder.
    // False when no link could be made here.
    bool MakeLink(const std::string& link, const std::string& target);
    // MakeLink, true only when the adapter also sees a link there (Wine
    // shows a link to a file as a plain file).
    bool MakeSeenLink(const std::string& link, const std::string& target) {
        return MakeLink(link, target) && IsLink(link);
    }
    // True when the name itself is a link (never followed), seen around
    // the port (natively a symbolic link, under Wine a reparse point).
    bool IsLink(const std::string& path);
    // A named pipe (FIFO) at path; false when none could be made here.
    bool MakePipe(const std::string& path);
    // Moves a file or folder to another name, going around the port as
    // another user's program would (under Wine the host's mv, which no
    // sharing of the Windows side stops). False when it could not.
    bool MoveAround(const std::string& from, const std::string& to);
    // A hard link at `link` to the file `target`, made around the port
    // (under Wine by the host's ln). False when none could be made.
    bool MakeHardLink(const std::string& link, const std::string& target);
    // Opens the folder as another program of the user's would, with the
    // right to delete it and to add files to it, sharing everything, and
    // keeps it open until the answer is let go. nullptr where the system
    // enforces no sharing (POSIX).
    std::shared_ptr<void> HoldAsAnotherProgram(const std::string& folder);
    // Removes a link made by MakeLink (or a pipe), never what it points to.
    void RemoveLink(const std::string& link);
    // Names of the entries directly in a folder, sorted; folders end in "\".
    std::vector<std::string> List(const std::string& folder);

    // Owners and access lists, around the port, of the name itself. A file
    // or folder that anyone may write, as a standard user may leave one:
    // everyone gets full control (natively the mode 0777 or 0666).
    void OpenToEveryone(const std::string& path);
    // Whether anyone but SYSTEM, the Administrators and the owner may
    // write to it, add to it or change its list (natively: a group or
    // others write bit).
    bool OthersMayWrite(const std::string& path);
    // The owner and access list as text (natively the owner's number and
    // the mode), to compare before and after.
    std::string SecurityOf(const std::string& path);

private:
    std::unique_ptr<FileSystem> fs_;
    std::string folder_;
    std::string host_;  // host path of the area, for clean-up
};

}  // namespace zd::test
