// The small interfaces through which the portable core reaches the machine.
//
// Nothing here includes windows.h. The program serves these ports with the
// Win32 adapters (platform/win32); native tests, tools, fuzzing and
// benchmarks serve them with the POSIX adapter (platform/posix) and with the
// fakes under tests/fakes.
//
// Paths are Windows paths ("C:\Program Files\Zedozivu") formed by plain
// concatenation; nothing is normalised. Every std::string path, name and
// text that crosses a port is UTF-8, so that every name Windows can hold
// has a form here; the Win32 adapters hand it to the system's wide (UTF-16)
// calls (platform/utf8.h). A path that is not UTF-8 is refused with
// zd::Error showing its bytes; nothing guesses what it meant. Every
// operation that fails throws zd::Error with a description a user can read
// (see platform/error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// ----------------------------------------------------------------------------
// File system

// A file opened for reading. Reads are sequential from offset 0 unless
// ReadAt is used.
class InputFile {
public:
    virtual ~InputFile() = default;
    virtual std::int64_t Length() = 0;
    // Reads up to size bytes at the current position; returns the count read
    // (less than size only at the end of the file). Throws on an I/O error.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    // Reads up to size bytes at offset without moving the sequential position.
    virtual std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) = 0;
    // Moves the sequential position count (>= 0) bytes on without handing
    // the bytes over, as a Read of that many whose bytes are dropped would.
    // Throws on an I/O error. The default reads and discards; adapters that
    // can seek override it.
    virtual void Skip(std::int64_t count) {
        char discard[4096];
        while (count > 0) {
            const std::size_t want = count < static_cast<std::int64_t>(sizeof discard) ? static_cast<std::size_t>(count)
                                                                                        : sizeof discard;
            if (Read(discard, want) != want) return;  // the end of the file
            count -= static_cast<std::int64_t>(want);
        }
    }
};

// A file opened for appending: writes go to its end.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Writes all of size bytes; false when the write failed (the file stays
    // open and the write may be tried again).
    virtual bool Write(const void* data, std::size_t size) = 0;
    // Why the last failed Write failed, in the system's words (a full disk,
    // a denied access...); empty when nothing said why.
    virtual std::string FailureReason() const { return {}; }
    // Closes the file. Failures while closing are not reported.
    virtual void Close() = 0;
};

// What a name inside an opened folder holds, as the name itself shows it: a
// link is reported as a link and never followed.
enum class ItemKind { Missing, File, Folder, Link, Other };  // Other: a pipe, socket or device

struct FolderItem {
    std::string name;
    ItemKind kind = ItemKind::Missing;
    bool readOnly = false;
    std::uint32_t links = 0;  // names of a file (hard links); 0 when a listing does not tell
};

// A file the setup created and holds until it is closed: nobody else may
// write to it or delete or rename it meanwhile (where the system enforces
// such sharing), and all of its bytes go through this one handle.
class HeldFile : public OutputFile {
public:
    // Throws zd::Error, naming the file, when its name no longer leads to
    // this very file or the file has gained another name (a hard link).
    virtual void CheckInPlace() = 0;
};

// A folder opened once and held while the setup works in it. Every
// operation names a plain file name *inside* it (no separator, no "." or
// "..") and is done relative to the held folder, never by looking its path
// up again; a link met at a name is never followed. While the folder is
// held it cannot be deleted or renamed by others where the system enforces
// sharing; CheckInPlace tells when its path has come to lead elsewhere.
// Subfolders opened through it are held the same way (OpenFolder).
class OpenedFolder {
public:
    virtual ~OpenedFolder() = default;
    // The path the folder was opened by, for messages.
    virtual const std::string& Path() const = 0;
    // What the name holds (Missing when nothing). Throws when the name
    // cannot even be looked at.
    virtual FolderItem Look(const std::string& name) = 0;
    // Every entry directly inside, in no particular order.
    virtual std::vector<FolderItem> List() = 0;
    // Opens a subfolder relative to this one; nullptr when nothing or no
    // folder has that name. A link there is refused with an error.
    virtual std::unique_ptr<OpenedFolder> OpenFolder(const std::string& name) = 0;
    // Creates one subfolder; fails when the name exists.
    virtual void CreateFolder(const std::string& name) = 0;
    // Creates a new, empty file, failing when anything has the name, and
    // checks that it has exactly one name. Writes go to its end.
    virtual std::unique_ptr<HeldFile> CreateNewFile(const std::string& name) = 0;
    // Clears read-only, hidden and system of the name itself.
    virtual void SetNormalAttributes(const std::string& name) = 0;
    // Deletes a file (this name of it); force also deletes a read-only one.
    // A folder, a link or nothing at the name fails. A file with more than
    // one name keeps its attributes: they are the other names' too (where
    // the system cannot delete a read-only name without clearing them, the
    // deletion fails instead).
    virtual void DeleteFile(const std::string& name, bool force) = 0;
    // Removes a link as a link; what it points to stays untouched. Anything
    // but a link at the name fails.
    virtual void RemoveLink(const std::string& name) = 0;
    // Renames a file inside this folder; fails when `to` exists or `from`
    // is no file.
    virtual void Rename(const std::string& from, const std::string& to) = 0;
    // Removes this folder itself when it holds nothing (true); false, with
    // nothing changed, when it holds anything. The object is spent after a
    // removal.
    virtual bool RemoveIfEmpty() = 0;
    // Throws zd::Error, naming the folder, when its path no longer leads to
    // this very folder (it was moved away or replaced, by a link or
    // otherwise, here or above).
    virtual void CheckInPlace() = 0;

    // The owner and access list: "the administrators' list" is explicit and
    // protected (nothing inherited from above): SYSTEM and the
    // Administrators full control, the Users read and execute, inherited by
    // every file and subfolder.

    // True when only administrators can have made or changed this folder:
    // the Administrators, SYSTEM or TrustedInstaller own it. On a system
    // that keeps no owners (Wine, a POSIX host) the list stands in for the
    // owner: true when it lets nobody but the owner, SYSTEM and the
    // Administrators write, delete or change the list. False when the owner
    // cannot be read.
    virtual bool OwnedByAdministrators() = 0;
    // The same for a name inside, the name itself (a link is not followed);
    // false when nothing is there.
    virtual bool ItemOwnedByAdministrators(const std::string& name) = 0;
    // Makes the Administrators the owner of this folder and gives it the
    // administrators' list, through the held folder.
    virtual void GiveToAdministrators() = 0;
    // The same for a file or subfolder inside, opened as itself (never
    // through a link): the Administrators become its owner and its list is
    // exactly what it inherits from this folder's list (entries of its own
    // are dropped). A link, a pipe or device, and a file that has another
    // name elsewhere (a hard link) are left as they are. Answers what the
    // name held, as that opening saw it (Missing when nothing).
    virtual FolderItem GiveItemToAdministrators(const std::string& name) = 0;
};

// Why the folder is not one that only administrators can have made or
// changed, in words for a message ("it was made by another account", "it
// holds '<path>', which another account made", "... a link", "... a file
// with more than one name", "... a pipe or device"); nothing when it is.
// The folder and everything in it must be OwnedByAdministrators, with no
// link, pipe or device and no file of more than one name anywhere below.
// Looks only; changes nothing.
std::optional<std::string> WhyNotAdministratorsOnly(OpenedFolder& folder);

// Deletes everything inside the folder: files, links as links (never
// entered), and subfolders opened relative to their parent, depth first.
// Without force, read-only content anywhere below fails the deletion
// before anything is removed; with force it is cleared first.
void DeleteContents(OpenedFolder& folder, bool force);
// DeleteContents, then the folder itself.
void DeleteTree(std::unique_ptr<OpenedFolder> folder, bool force);
// Makes the Administrators the owner of the folder and of everything in it
// and gives them the administrators' list (OpenedFolder): the folder
// first, then each file and subfolder, a subfolder before what it holds,
// so that nobody else can add anything to a folder by the time it is
// listed. Links, pipes, devices and files with another name elsewhere are
// left as they are and never entered; nothing is deleted.
void GiveTreeToAdministrators(OpenedFolder& folder);

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual bool FileExists(const std::string& path) = 0;    // a file, not a folder
    virtual bool FolderExists(const std::string& path) = 0;  // a folder, not a file

    // Creates one folder level; the parent must exist.
    virtual void CreateFolder(const std::string& path) = 0;
    // Deletes one file. force also deletes a read-only file.
    virtual void DeleteFile(const std::string& path, bool force) = 0;
    // Deletes a folder with everything in it. force also deletes read-only
    // content; without force read-only content makes the deletion fail.
    // A link met inside (a symbolic link, junction or mount point) is
    // removed as a link: its target is never entered. A folder that is
    // itself a link is refused with an error that names it.
    virtual void DeleteFolder(const std::string& path, bool force) = 0;
    // Moves (renames) a file; fails when the target exists or the source is
    // missing.
    virtual void MoveFile(const std::string& from, const std::string& to) = 0;
    // Full paths of the files directly inside a folder (not its subfolders).
    virtual std::vector<std::string> FilesIn(const std::string& folder) = 0;
    // Sets a file's or folder's attributes to normal (clears read-only,
    // hidden and system).
    virtual void SetNormalAttributes(const std::string& path) = 0;
    // Bytes available to the current user on the drive whose root is given
    // ("C:\"). Throws when the drive does not exist or is not ready.
    virtual std::uint64_t AvailableSpace(const std::string& driveRoot) = 0;

    // Opens a file for reading; throws when it cannot be opened.
    virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
    // Opens a file for appending, creating it when missing. Returns nullptr
    // when the file's folder does not exist; throws on any other failure.
    // Opens the file itself, never what a link at that name points to, and
    // never blocks: a link, a pipe or a device there is refused.
    virtual std::unique_ptr<OutputFile> OpenAppend(const std::string& path) = 0;

    // Opens the folder at `path` and holds it (see OpenedFolder), sharing
    // it with readers only: nobody else may write in it, delete or rename it
    // while it is held. nullptr when no folder exists there. A folder that
    // is a link, or that the path reaches through a link anywhere above it,
    // is refused with LinkRefused; one that another program holds with
    // write or delete rights with FolderInUse (platform/error.h).
    virtual std::unique_ptr<OpenedFolder> OpenFolder(const std::string& path) = 0;

    // OpenFolder for one of the all-users folders of the shell (desktop,
    // start menu, start-up), which only administrators may change and which
    // the shell itself keeps open: held against deletion and renaming by
    // others but sharing writing with them, and never removed itself.
    // Subfolders opened through it share the same way. The default is
    // OpenFolder.
    virtual std::unique_ptr<OpenedFolder> OpenShellFolder(const std::string& path) { return OpenFolder(path); }

    // The operations below have defaults for a file system without links
    // or access lists; the POSIX and Win32 adapters answer them for real.

    // Clears a name that is about to be written: a link there is removed as
    // a link (what it points to stays untouched) and true comes back; a
    // pipe, socket or device there is refused with an error that names it.
    // A regular file, a folder or nothing at all is left as it is (false).
    virtual bool RemoveLinkAt(const std::string& path) {
        static_cast<void>(path);
        return false;
    }
    // The first folder above `path`, from the drive's root down, that
    // somebody else than the administrators may rename or delete, replace
    // the entries of, or give a new list or owner (an entry that gives a
    // non-administrator delete, delete-child, write-list or take-ownership
    // on it; on a system that keeps owners, also an owner that is not
    // theirs); nothing when every one is theirs alone. Folders above that do
    // not exist are passed over. `path` itself is not looked at. The
    // default: a file system without access lists has nobody else.
    virtual std::optional<std::string> AncestorOthersMayChange(const std::string& path) {
        static_cast<void>(path);
        return std::nullopt;
    }
    // Removes a folder that holds nothing; false, with nothing changed, when
    // it holds anything. A link is refused.
    virtual bool DeleteEmptyFolder(const std::string& path);
    // Creates one new folder level owned by the Administrators with the
    // administrators' list (OpenedFolder), both given in the creation itself
    // (never set afterwards). Throws when anything is there already or the
    // parent is missing.
    virtual void CreateProtectedFolder(const std::string& path);
    // Creates one new folder level that only SYSTEM and the Administrators
    // may open, with that protected access list given in the creation
    // itself (never set afterwards). Throws when anything is there already
    // or the parent is missing.
    virtual void CreatePrivateFolder(const std::string& path);
};

// ----------------------------------------------------------------------------
// Shell: special folders and shortcut files

// How a started program or a shortcut's target shows its window; the
// values are the show commands of the system, and the number is what a
// shortcut file stores.
enum class WindowStyle : int { Hidden = 0, Normal = 1 };

// The folders that every user of the machine shares.
enum class CommonFolder { Desktop, StartMenu, Startup };

// The folder's name in messages and logs: "AllUsersDesktop",
// "AllUsersStartMenu" or "AllUsersStartup".
const char* CommonFolderName(CommonFolder folder);

struct ShortcutSpec {
    std::string linkPath;          // full path of the .lnk file, for messages
    std::string target;
    std::string description;
    std::string workingDirectory;
    WindowStyle windowStyle = WindowStyle::Normal;
};

class Shell {
public:
    virtual ~Shell() = default;
    // The folder's full path without a trailing backslash. Throws on
    // failure.
    virtual std::string SpecialFolder(CommonFolder folder) = 0;
    // The bytes of the shell link file for the shortcut; the caller writes
    // them (through a folder it holds). Throws on failure.
    virtual std::string LinkFileBytes(const ShortcutSpec& shortcut) = 0;
};

// ----------------------------------------------------------------------------
// Processes

// What one ShellExecuteAndWait gave back.
struct ShellExecuteResult {
    bool started = false;            // the instance value was above 32
    bool waited = false;             // a process handle came back and was waited for
    std::uint32_t exitCode = 0;      // meaningful only when waited
};

// A program that Processes::Start started. It holds on to the process (its
// handle) from the start until it is destroyed, so a wait always concerns
// that very process, never another one that got its identifier later.
class StartedProgram {
public:
    virtual ~StartedProgram() = default;
    virtual std::uint32_t ProcessId() const = 0;
    // Waits without a time limit until the program has ended, answering the
    // messages other programs send to this program's windows meanwhile.
    virtual void Wait() = 0;
};

// A program file held open from the moment it is known to be the wanted
// one until this object ends: meanwhile nobody may write, rename or delete
// it (where the system enforces sharing), and its file id is kept to tell
// whether its path still leads to it.
class HeldProgramFile {
public:
    virtual ~HeldProgramFile() = default;
    virtual const std::string& Path() const = 0;
};

// One variable of a started program's environment.
struct EnvironmentVariable {
    std::string name;
    std::string value;
};

class Processes {
public:
    virtual ~Processes() = default;
    // Starts a command line as a new process (on Windows CreateProcess)
    // with a window style in the given working folder (empty: the setup
    // program's current folder) and returns at once. Throws zd::Error when the program cannot be started.
    virtual std::unique_ptr<StartedProgram> Start(const std::string& commandLine, WindowStyle style,
                                                  const std::string& workingFolder) = 0;
    // Start with the given variables in the new process's environment in
    // place of this program's values of them (names compared as the system
    // compares them, without regard to case); every other variable as this
    // program has it.
    virtual std::unique_ptr<StartedProgram> StartWithEnvironment(const std::string& commandLine, WindowStyle style,
                                                                 const std::string& workingFolder,
                                                                 const std::vector<EnvironmentVariable>& variables) = 0;

    // Opens the program file at `path` itself (never through a link; a
    // file with a second name elsewhere is refused) and holds it. Throws
    // zd::Error, naming it, when it cannot.
    virtual std::unique_ptr<HeldProgramFile> HoldProgramFile(const std::string& path) = 0;
    // Starts the held program as the user signed in at the interactive
    // desktop, with that user's rights and not this program's: the
    // desktop's shell starts it (on Windows through the shell's automation
    // objects of the desktop window). Returns at once; false when no shell
    // of the desktop takes the start (none runs, it belongs to no reachable
    // user, or it refuses). Throws nothing.
    virtual bool StartAsDesktopUser(const HeldProgramFile& program, const std::string& workingFolder,
                                    WindowStyle style) = 0;
    // Starts the held program by its path as Start does, after checking that
    // the path still leads to that very file (the same file id), which
    // stays held until this call returns. Throws zd::Error when the path
    // leads elsewhere or the program cannot be started.
    virtual void StartHeldProgram(const HeldProgramFile& program, const std::string& workingFolder,
                                  WindowStyle style) = 0;

    // Opens the program with the given parameters through the shell (on
    // Windows ShellExecuteEx), with the given window style and working
    // folder (empty: none), and waits without a time limit for the process when the shell hands one back
    // (the same wait as StartedProgram::Wait). A program that cannot be
    // started is reported as not started, not thrown.
    virtual ShellExecuteResult ShellExecuteAndWait(const std::string& program, const std::string& parameters,
                                                   WindowStyle show, const std::string& workingFolder) = 0;
};

// ----------------------------------------------------------------------------
// System information

// The SHA-256 digests that the release wrote into the program for the files
// of its distribution folder, each 64 hexadecimal digits; empty when the
// build carries none (developer and demo builds).
struct DistributionPins {
    std::string archive;       // files\diDA.GZ
    std::string prerequisite;  // files\setup.exe
    // The build was made with digests (a release), whether or not they
    // could be read: then a digest that is missing refuses the file
    // instead of letting it through unchecked.
    bool pinnedBuild = false;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // The system directory ("C:\WINDOWS\system32") exactly as the system
    // reports it, blanks included; empty when it reports none, or one
    // longer than 205 characters.
    virtual std::string SystemDirectory() = 0;
    // The logon name of the user running the program, cut to the length
    // the system reports (which may make it empty) and to at most 255
    // characters; nothing when the system reports no length at all.
    virtual std::optional<std::string> UserName() = 0;
    // The folder that holds the running setup program, without a trailing
    // backslash.
    virtual std::string SetupSourceFolder() = 0;

    // The answers below have defaults for a machine that does not know
    // them; the Win32 adapter asks the system.

    // The machine's Windows folder ("C:\WINDOWS"), the system's own and not
    // a per-user one; empty when unknown.
    virtual std::string WindowsDirectory() { return {}; }
    // The path through which this program reaches the machine's own system
    // folder when that is not the system directory it is told: the
    // "Sysnative" alias of the Windows folder for a 32-bit program on 64-bit
    // Windows. Empty when the system directory is the machine's own.
    virtual std::string NativeSystemFolderSeen() { return {}; }
    // The local application-data folder of the account the program runs
    // for, as its profile says ("C:\Users\Ann\AppData\Local"); nothing when
    // the system gives none.
    virtual std::optional<std::string> LocalAppDataFolder() { return std::nullopt; }
    // The machine's Program Files folder for programs as wide as the system
    // ("C:\Program Files"; for a 32-bit program on 64-bit Windows the
    // 64-bit one, not "Program Files (x86)"), as the system's own settings
    // name it; empty when unknown.
    virtual std::string ProgramFilesFolder() { return {}; }
    // The digests the program carries for its distribution's files, and
    // whether it was built with them.
    virtual DistributionPins PinnedDigests() { return {}; }
};

// ----------------------------------------------------------------------------
// User interface

enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // A modal message box owned by the active job window.
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                                      MessageButtons buttons) = 0;
    // The screen's mouse pointer: the hourglass (true) or the default (false).
    virtual void SetBusyPointer(bool busy) = 0;
    // Lets the windows take their pending messages (repaint, input, a
    // click on Cancel) in the middle of long work. Cheap enough to call per
    // byte: the adapter pumps messages only when some milliseconds have
    // passed since the last pump.
    virtual void LetWindowsUpdate() = 0;
    // LetWindowsUpdate `count` times in a row, as a loop that does a little
    // work between the calls would (the extraction calls it once per byte it
    // unscrambles and hands over the calls of a run of bytes together). An
    // adapter that only looks at a clock may answer this with one look; the
    // default calls LetWindowsUpdate count times.
    virtual void LetWindowsUpdateMany(std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) LetWindowsUpdate();
    }
};

// ----------------------------------------------------------------------------
// Clock

class Clock {
public:
    virtual ~Clock() = default;
    // The local clock's second of the minute, 0 to 59.
    virtual int SecondOfMinute() = 0;
    // A monotonic clock in milliseconds (arbitrary origin).
    virtual std::int64_t MonotonicMs() = 0;
    // Blocks the thread for the given milliseconds.
    virtual void Sleep(std::uint32_t ms) = 0;
};

// ----------------------------------------------------------------------------
// All ports together. Every procedure of the core and every handler a window
// calls takes the whole Ports (Ports&); a helper that needs one port takes
// that port alone (a FileSystem&, a SystemInfo&). The program builds it from
// the Win32 adapters (app/win32_main.cpp), the tests from fakes
// (tests/fakes/job_world.h), the programs without a window from QuietPorts
// (platform/quiet_ports.h).
struct Ports {
    FileSystem& fs;
    Shell& shell;
    Processes& processes;
    SystemInfo& system;
    UserInterface& ui;
    Clock& clock;
};

}  // namespace zd
