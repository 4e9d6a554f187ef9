// zdpack: the package tool for the people who ship the product. Writes the
// package archive (diDA.GZ) from a folder or a manifest, lists its
// directory, extracts a file set or every member, and checks it; lists the
// file sets themselves for the scripts and tests that need their names.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
// The port's member names, not the Win32 macros of the same names.
#undef DeleteFile
#undef MoveFile
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "package/archive_check.h"
#include "package/archive_writer.h"
#include "package/extract.h"
#include "package/file_names.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "platform/forwarding_filesystem.h"
#include "platform/quiet_ports.h"
#include "platform/utf8.h"

#ifdef _WIN32
#include "platform/win32/win32_filesystem.h"
#include "platform/win32/win32_text.h"
#else
#include "platform/posix/posix_filesystem.h"
#endif

namespace {

using zd::Error;

// Help text that main prints to stdout on --help. The set codes, the chunk-size limits and the
// member limit stand in it as plain literals, so a change of those rules in the code has to be
// carried into this text by hand.
constexpr const char* kUsage =
    "usage: zdpack <command> [options]\n"
    "\n"
    "commands:\n"
    "  build <archive> --folder <dir> [--chunk-size N] [--partial]\n"
    "        writes an archive of the files directly inside <dir>, in name order\n"
    "  build <archive> --manifest <file> [--chunk-size N] [--partial]\n"
    "        writes an archive of the files a manifest names, in its order; each\n"
    "        line: <source path> [| <stored name> [| <chunk size>]]; blank lines\n"
    "        and lines starting with # are skipped; relative sources are taken\n"
    "        from the manifest's folder. Then checks what it wrote as verify\n"
    "        does; on a finding it removes the archive again and fails\n"
    "  list <archive>\n"
    "        prints the directory: index, stored name, size, chunk size, chunks\n"
    "  sets\n"
    "        prints the rows of the file sets 5327, 7492 and 3815 in table order,\n"
    "        one a line: set code, member name, temporary name and final name,\n"
    "        separated by tabs (a field is empty where the row has none)\n"
    "  extract <archive> <folder> --set <code>\n"
    "        extracts file set 5327, 7492 or 3815 into an existing folder, with\n"
    "        the renames, exactly as the setup program does\n"
    "  extract <archive> <folder> --all\n"
    "        writes every member under its stored name into <folder>; refuses\n"
    "        two members of one file name\n"
    "        Both checks every target before anything in <folder> changes.\n"
    "  verify <archive> [--partial]\n"
    "        prints one line for each thing an install would meet: damaged\n"
    "        records, a data area of the wrong length, names that are not\n"
    "        plain or one file name, a keystream out of range, and for each of\n"
    "        the sets 5327, 7492 and 3815: rows that select no entry, rename\n"
    "        rows that select more than one entry or no written file, entries\n"
    "        written to one file name\n"
    "\n"
    "options:\n"
    "  --chunk-size N   chunk size of every member without its own, 1 to 32767\n"
    "                   (default: the largest legal for each member, 32767 up\n"
    "                   to 1,073,774,590 bytes, or the member's own size)\n"
    "  --partial        rows that select no entry are no finding (archives that\n"
    "                   carry only some of the product's members)\n"
    "  --quiet          no progress output\n"
    "  --help           this text\n"
    "\n"
    "The archive holds at most 238 members; stored names have at most 20\n"
    "characters of the ANSI code page (Windows-1252) and must be plain file\n"
    "names; paths, names and output are UTF-8. zdpack exits with 0 on\n"
    "success, 1 on an error or finding and 2 on a usage error. The same inputs\n"
    "always give the same archive bytes.\n";

// A wrong command line, as against a failure of the work itself. main catches it ahead of
// std::exception, which would otherwise take it too, and turns it into exit code 2 with a hint at
// --help.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Set by main while it reads the options, before a command runs. It silences the progress line and
// the success messages of build and verify; errors, findings and the output of list and sets still
// appear.
bool g_quiet = false;

// The tool's own file system: host paths, through the adapter of the host.
std::unique_ptr<zd::FileSystem> HostFileSystem() {
#ifdef _WIN32
    return std::make_unique<zd::Win32FileSystem>();
#else
    return std::make_unique<zd::PosixFileSystem>(zd::PosixFileSystem::HostPaths{});
#endif
}

// An error whose text quotes what the user gave as it is.
struct HostTextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A path the user gave, as the ports take it: UTF-8 on every host (the
// Windows build reads its arguments as UTF-16 and converts them).
std::string PortPath(const std::string& host) {
    if (zd::IsUtf8(host)) return host;
    throw HostTextError("The path '" + zd::ShownBytes(host) + "' is not UTF-8 text");
}

// Host text as one line a terminal shows as it is: control characters (and
// the C1 controls) and bytes that are not UTF-8 become \xHH.
std::string OneLine(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const std::int32_t cp = zd::NextCodePoint(text, at);
        // Picks what to escape: the raw byte where decoding fails, the code point where it is a
        // control character, -1 for text that is copied unchanged. The result is at most 0xFF, so
        // two hex digits suffice: a tab becomes \x09, and U+0085, two bytes in UTF-8, becomes
        // \x85.
        const int code = cp < 0 ? static_cast<unsigned char>(text[from])
                         : (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) ? cp
                                                                     : -1;
        if (code >= 0) {
            out += "\\x";
            out += kHex[code >> 4];
            out += kHex[code & 15];
        } else {
            out.append(text, from, at - from);
        }
    }
    return out;
}

// Prints an error or finding: "zdpack: <text>", one line.
void Report(const std::string& text) {
    std::fprintf(stderr, "zdpack: %s\n", OneLine(text).c_str());
}

// Progress on stderr, one line redrawn, only when the percentage changes.
class Progress {
public:
    explicit Progress(std::string label) : label_(std::move(label)) {}
    // Ends the redrawn line on every way out of the scope. When an exception passes through, this
    // runs before main's handler prints, so the error text starts on a line of its own.
    ~Progress() { Done(); }
    void Update(std::int64_t done, std::int64_t total) {
        // An empty total has no percentage, and the test also keeps the division below from
        // dividing by zero.
        if (g_quiet || total <= 0) return;
        // Multiplies before dividing, in 64 bits, and cuts off the fraction: 1 of 3 gives 33, and
        // 100 appears only once done has reached total.
        const int pct = static_cast<int>(done * 100 / total);
        if (pct == last_) return;
        last_ = pct;
        // The carriage return goes back to the start of the line, and the fixed width of three
        // digits lets each percentage cover the one before it.
        std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), pct);
        std::fflush(stderr);
        shown_ = true;
    }
    void Done() {
        if (shown_) std::fprintf(stderr, "\n");
        // Reset so that a second call, such as the destructor's after an explicit Done, adds no
        // further line break.
        shown_ = false;
    }

private:
    std::string label_;
    // No real percentage equals -1, so the first update is drawn even when it is 0%.
    int last_ = -1;
    bool shown_ = false;
};

// Serves both the command-line option and the third field of a manifest line; `where` tells the
// user which of them is meant. A bad value is an Error, not a UsageError, so the tool exits with
// 1.
std::int32_t ParseChunkSize(const std::string& text, const std::string& where) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test, because strtol then stops at once on the terminating zero
    // and looks successful. "12k" is refused because parsing stops at the k. A number too large
    // for long comes back as the largest long and fails the range test, so the cast below loses
    // nothing.
    if (text.empty() || *end != '\0' || v < 1 || v > zd::kMaxChunkSize) {
        throw Error(where + ": chunk size \"" + text + "\" is not a number from 1 to 32767");
    }
    return static_cast<std::int32_t>(v);
}

// Both separators count on each host, so "pk/a.bin" and "pk\a.bin" both give "a.bin". A path that
// ends in a separator gives an empty name.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the separator as well: "pk/list.txt" gives "pk", and a bare "list.txt" gives ".". For
// "/list.txt" the result is empty, which still works for the manifest, since the caller adds a
// separator and so lands in the root again.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// True for a leading separator of either kind or a colon in second place, as in "C:\in\a.bin".
// MembersOfManifest puts the manifest's folder before all other sources.
bool IsAbsolute(const std::string& p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() > 1 && p[1] == ':');
}

// A member whose bytes are read from a host file when the writer needs them.
zd::ArchiveMember FileMember(zd::FileSystem& fs, const std::string& source, const std::string& hostName,
                             std::int32_t chunkSize, const std::string& where) {
    if (!zd::IsUtf8(hostName)) throw Error(where + ": the stored name is not UTF-8 text");
    zd::ArchiveMember m;
    m.storedName = hostName;  // the writer refuses what Windows-1252 lacks
    m.chunkSize = chunkSize;
    // The file is opened now and stays open as long as a copy of the member's read function
    // exists. Shared ownership lets those copies use one handle; a unique_ptr in the capture would
    // make the function impossible to copy.
    auto in = std::shared_ptr<zd::InputFile>(fs.OpenRead(source));
    // The size is fixed here, before the writer asks for any bytes. A file that shrinks in between
    // is caught by the short read below, which stops the build instead of leaving undefined bytes
    // in the buffer.
    m.size = in->Length();
    m.source = [in, source](std::int64_t offset, std::uint8_t* out, std::size_t count) {
        if (in->ReadAt(offset, out, count) != count) throw Error("Cannot read '" + source + "': it became shorter");
    };
    return m;
}

std::vector<zd::ArchiveMember> MembersOfFolder(zd::FileSystem& fs, const std::string& folder, std::int32_t chunk) {
    if (!fs.FolderExists(folder)) throw Error("Folder not found: '" + folder + "'");
    auto files = fs.FilesIn(folder);
    // The adapter's order is not relied on; sorting makes the member order, and with it the
    // archive, repeatable. The comparison goes by bytes, so "B.TXT" comes before "a.txt".
    std::sort(files.begin(), files.end());
    std::vector<zd::ArchiveMember> out;
    for (const auto& f : files) out.push_back(FileMember(fs, f, BaseName(f), chunk, "'" + f + "'"));
    if (out.empty()) throw Error("The folder '" + folder + "' holds no files");
    return out;
}

// `manifest` as the user gave it (host text); its lines are host text too.
std::vector<zd::ArchiveMember> MembersOfManifest(zd::FileSystem& fs, const std::string& manifest, std::int32_t chunk) {
    // Checked and used as the prefix of messages, as the path to open and as the base for relative
    // sources.
    const std::string shown = PortPath(manifest);
    // Read through the host's adapter, which takes every name the host has.
    std::string text;
    try {
        const auto file = fs.OpenRead(shown);
        text.resize(static_cast<std::size_t>(file->Length()));
        // Cuts the text to what was really read, so that a file shorter than announced leaves no
        // zero bytes at the end to be parsed as a line.
        text.resize(file->ReadAt(0, text.data(), text.size()));
    } catch (const zd::Error&) {
        throw Error("Cannot read the manifest '" + shown + "'");
    }
    std::istringstream in(text);
    std::vector<zd::ArchiveMember> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before any line is skipped, so the number in a message matches what an editor
        // shows, blank lines and comments included.
        ++number;
        // getline splits at the line feed only; without this, a manifest with Windows line ends
        // would carry a carriage return in its last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = shown + ":" + std::to_string(number);
        std::vector<std::string> fields;
        // Empty fields in the middle are kept: "a.bin||512" gives "a.bin", "" and "512", which
        // stores the file under its own name with chunk size 512.
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '|')) fields.push_back(field);
        // Trims blanks and tabs around each field; a field of nothing else becomes empty. This
        // comes before the test for comments, so an indented # line is skipped as well.
        for (auto& f : fields) {
            const auto a = f.find_first_not_of(" \t");
            const auto b = f.find_last_not_of(" \t");
            f = a == std::string::npos ? std::string() : f.substr(a, b - a + 1);
        }
        if (fields.empty() || fields[0].empty() || fields[0][0] == '#') {
            if (fields.size() > 1 && !fields[0].empty() && fields[0][0] != '#') {
                throw Error(where + ": the line names no source file");
            }
            continue;
        }
        if (fields.size() > 3) throw Error(where + ": more than three fields");
        std::string source = PortPath(fields[0]);
        // With the manifest "pk/list.txt", the source "a.bin" becomes "pk\a.bin". The backslash
        // works on every host because the POSIX adapter takes it as a separator too.
        if (!IsAbsolute(source)) source = FolderOf(shown) + "\\" + source;
        // Tested here so that the message can name the manifest line.
        if (!fs.FileExists(source)) throw Error(where + ": source file not found: '" + source + "'");
        const std::string name = fields.size() > 1 && !fields[1].empty() ? fields[1] : BaseName(fields[0]);  // host text
        const std::int32_t c = fields.size() > 2 && !fields[2].empty() ? ParseChunkSize(fields[2], where) : chunk;
        out.push_back(FileMember(fs, source, name, c, where));
    }
    if (out.empty()) throw Error(shown + ": the manifest names no files");
    return out;
}

// Prints the findings of a check of `archive`, one line each.
void ReportFindings(const std::string& archive, const std::vector<std::string>& findings) {
    for (const auto& f : findings) Report(archive + ": " + f);
}

// Collects the members, writes the archive, then reads it back through CheckArchive. The members
// hold their source files open until the function returns. An archive with findings is deleted and
// the result is 1, so a script that tests the exit code won't go on with it.
int Build(const std::vector<std::string>& args, std::int32_t chunk, bool partial) {
    if (args.size() != 3) throw UsageError("build takes <archive> and --folder <dir> or --manifest <file>");
    auto fs = HostFileSystem();
    const std::string archive = PortPath(args[0]);
    std::vector<zd::ArchiveMember> members;
    if (args[1] == "--folder") {
        members = MembersOfFolder(*fs, PortPath(args[2]), chunk);
    } else if (args[1] == "--manifest") {
        members = MembersOfManifest(*fs, args[2], chunk);
    } else {
        throw UsageError("build takes --folder <dir> or --manifest <file>");
    }
    {
        // Lives in a block of its own so that the progress line is finished before findings or the
        // summary are printed.
        Progress progress("writing " + OneLine(args[0]));
        zd::WriteArchive(*fs, archive, members, [&](std::int64_t d, std::int64_t t) { progress.Update(d, t); });
    }
    const auto findings = zd::CheckArchive(*fs, archive, {partial});
    if (!findings.empty()) {
        ReportFindings(archive, findings);
        // Deleted before the message that says so; if the deletion throws, that message does not
        // appear and main reports the failure instead.
        fs->DeleteFile(archive, true);
        Report(archive + ": removed again; it would break an install");
        return 1;
    }
    std::int64_t total = 0;
    for (const auto& m : members) total += m.Size();
    if (!g_quiet) {
        std::printf("%s: %zu members, %lld bytes\n", OneLine(args[0]).c_str(), members.size(), static_cast<long long>(total));
    }
    return 0;
}

// A stored name as the listing shows it: control characters escaped.
std::string Listed(const std::string& name) {
    const std::string shown = zd::ShownName(name);
    // Cuts off the pair of quote marks that ShownName puts around a name, since the table needs
    // none. This relies on ShownName returning both of them even for an empty name.
    return shown.substr(1, shown.size() - 2);
}

// Shows what the directory says without judging it; finding faults is the work of verify.
int List(const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsageError("list takes <archive>");
    auto fs = HostFileSystem();
    const auto dir = zd::ReadArchiveDirectory(*fs, PortPath(args[0]));
    std::printf("%5s  %-20s  %10s  %5s  %6s\n", "index", "name", "size", "chunk", "chunks");
    std::int64_t total = 0;
    for (std::size_t k = 0; k < dir.entries.size(); ++k) {
        const auto& e = dir.entries[k];
        const std::string name = Listed(e.name);
        // printf pads by bytes, which would shift the columns after a name with non-ASCII letters.
        // "Müll" has 5 bytes but 4 characters, so 16 blanks follow it; a name of 20 characters or
        // more gets none.
        std::size_t width = 0;  // characters, not bytes
        for (std::size_t at = 0; at < name.size(); ++width) zd::NextCodePoint(name, at);
        std::printf("%5zu  %s%*s  %10d  %5d  %6lld\n", k, name.c_str(), static_cast<int>(width < 20 ? 20 - width : 0),
                    "", e.size, e.chunkSize,
                    static_cast<long long>(zd::ChunkCountOf(e.size, e.chunkSize)));
        // A negative size in a damaged directory shows in its row as it stands but counts as 0
        // here, so it can't lower the sum.
        total += std::max<std::int32_t>(e.size, 0);
    }
    // Prints the actual length of the data area beside the announced one, so that a cut or
    // extended archive can be seen at a glance.
    std::printf("%zu entries, %lld bytes of members, data area %lld bytes (directory announces %lld)\n",
                dir.entries.size(), static_cast<long long>(total), static_cast<long long>(dir.dataAreaLength),
                static_cast<long long>(dir.announcedData));
    return 0;
}

// The file sets as the setup program has them, for the scripts and tests
// that need their names (the demo archive, the end-to-end tests).
int Sets(const std::vector<std::string>& args) {
    if (!args.empty()) throw UsageError("sets takes no arguments");
    for (const std::int16_t code : zd::kAllSetCodes) {
        // Dereferences the row table without a test, so each code in kAllSetCodes must have one.
        // Extract does test, because there the code comes from the user.
        for (const zd::FileSetRow& row : *zd::FileSetRows(code)) {
            std::printf("%d\t%s\t%s\t%s\n", code, std::string(row.memberName).c_str(), std::string(row.tempName).c_str(),
                        std::string(row.finalName).c_str());
        }
    }
    return 0;
}

// Reports the archive's read position as the extraction's progress.
class ReadProgressFs : public zd::ForwardingFileSystem {
public:
    // Keeps references to both arguments, which must outlive it and the files it opens. Each
    // opened file counts from 0 against its own length.
    ReadProgressFs(zd::FileSystem& inner, Progress& progress) : ForwardingFileSystem(inner), progress_(progress) {}
    std::unique_ptr<zd::InputFile> OpenRead(const std::string& p) override {
        return std::make_unique<File>(inner_.OpenRead(p), progress_);
    }

private:
    class File : public zd::InputFile {
    public:
        // Members are initialised in the order of their declaration, so f_ must stay declared
        // ahead of length_, which is asked from it.
        File(std::unique_ptr<zd::InputFile> f, Progress& p) : f_(std::move(f)), p_(p), length_(f_->Length()) {}
        std::int64_t Length() override { return length_; }
        std::size_t Read(void* b, std::size_t n) override {
            const std::size_t got = f_->Read(b, n);
            done_ += static_cast<std::int64_t>(got);
            p_.Update(done_, length_);
            return got;
        }
        // Not counted: a read at a given offset says nothing about how far the sequential reading
        // has come.
        std::size_t ReadAt(std::int64_t o, void* b, std::size_t n) override { return f_->ReadAt(o, b, n); }
        void Skip(std::int64_t count) override {
            f_->Skip(count);
            // Skipped bytes count as done, so the percentage follows the position in the archive
            // even when a set passes over members it doesn't need.
            done_ += count;
            p_.Update(done_, length_);
        }

    private:
        std::unique_ptr<zd::InputFile> f_;
        Progress& p_;
        std::int64_t length_;
        std::int64_t done_ = 0;
    };
    Progress& progress_;
};

// The extraction joins the folder and a name with "\\"; on POSIX hosts its
// messages show the "/" that the user types instead.
std::string HostSeparators(std::string text, const std::string& folder) {
#ifdef _WIN32
    (void)folder;
#else
    const std::string from = folder + "\\";
    // A folder typed as "out/" already has its separator: "out/\a.txt" becomes "out/a.txt", just
    // as "out\a.txt" does for the folder "out".
    const std::string to = folder.ends_with('/') ? folder : folder + "/";
    // The search goes on behind the inserted text, so a replacement isn't examined again and the
    // loop comes to an end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
#endif
    return text;
}

int Extract(const std::vector<std::string>& args) {
    if (args.size() < 3) throw UsageError("extract takes <archive> <folder> and --set <code> or --all");
    auto host = HostFileSystem();
    const std::string archive = PortPath(args[0]);
    const std::string folder = PortPath(args[1]);
    std::optional<std::int16_t> code;
    if (args[2] == "--set" && args.size() == 4) {
        char* end = nullptr;
        const long v = std::strtol(args[3].c_str(), &end, 10);
        // The range is tested before the cast to 16 bits. Otherwise 70863 would wrap to 5327
        // (70863 - 65536) and extract a set nobody asked for.
        if (args[3].empty() || *end != '\0' || v < -32768 || v > 32767) {
            throw UsageError("--set takes a number: 5327, 7492 or 3815");
        }
        code = static_cast<std::int16_t>(v);
        // A well-formed number without a file set is an Error with exit code 1, whereas text that
        // is no number is a usage error with exit code 2.
        if (!zd::FileSetRows(*code)) throw Error("Set code " + args[3] + " names no file set (5327, 7492, 3815)");
    } else if (args[2] != "--all" || args.size() != 3) {
        throw UsageError("extract takes <archive> <folder> and --set <code> or --all");
    }
    if (!host->FileExists(archive)) throw Error("File not found: '" + archive + "'");
    if (!host->FolderExists(folder)) throw Error("Folder not found: '" + folder + "' (create it first)");
    // progress, watched and quiet build on each other in this order and are destroyed in reverse,
    // so no wrapper outlives what it refers to.
    Progress progress(code ? "extracting set " + std::to_string(*code) : "extracting " + OneLine(args[0]));
    ReadProgressFs watched(*host, progress);
    zd::QuietPorts quiet(watched);
    // The extraction puts "\\" between the folder and the names; the host
    // adapter takes it as a separator.
    try {
        if (code) {
            zd::ExtractPackage(quiet.ports, archive, *code, folder);
        } else {
            zd::ExtractEveryMember(quiet.ports, archive, folder);
        }
    } catch (const zd::Error& e) {
        // Only zd::Error is reworded, since its text may quote the joined paths; other exceptions
        // pass to main unchanged.
        throw zd::Error(HostSeparators(e.Description(), folder));
    }
    return 0;
}

int Verify(const std::vector<std::string>& args, bool partial) {
    if (args.size() != 1) throw UsageError("verify takes <archive>");
    auto fs = HostFileSystem();
    const std::string archive = PortPath(args[0]);
    const auto findings = zd::CheckArchive(*fs, archive, {partial});
    ReportFindings(archive, findings);
    // Decided before --quiet is looked at: that option drops the success line but neither the
    // findings nor the exit code 1.
    if (!findings.empty()) return 1;
    if (g_quiet) return 0;
    if (partial) {
        // Rows that select nothing were let pass: not fit to ship, and an
        // install fails on those of them that rename.
        std::printf("%s: no finding but for rows that select no entry (--partial); an install fails on those that rename\n",
                    OneLine(args[0]).c_str());
    } else {
        std::printf("%s: fit to ship; every row of sets 5327, 7492 and 3815 extracts as it should\n",
                    OneLine(args[0]).c_str());
    }
    return 0;
}

// The arguments as UTF-8: on Windows from the wide command line (the narrow
// argv holds the ANSI code page, which lacks most names).
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> out;
    int n = 0;
    // Returns one allocated block for the whole list, hence the single LocalFree. On failure it is
    // null and the result stays empty, which main then reports as a missing command.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 0; wide && i < n; ++i) out.push_back(zd::Narrow(wide[i]));
    if (wide) LocalFree(wide);
    // The console shows the output's UTF-8 as such.
    SetConsoleOutputCP(CP_UTF8);
    return out;
#else
    // Taken over byte for byte; whether a path is UTF-8 is checked later by PortPath, where it is
    // used.
    return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

// Reads all options first, wherever they stand, and then runs one command with the remaining
// arguments. Switches that belong to a command, such as --folder or --set, stay among these, and
// the command judges their place and number.
int main(int argc, char** argv) {
    const std::vector<std::string> argv8 = Arguments(argc, argv);
    argc = static_cast<int>(argv8.size());
    std::vector<std::string> args;
    std::int32_t chunk = zd::kLargestChunkSize;
    bool partial = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string& a = argv8[static_cast<std::size_t>(i)];
            if (a == "--help" || a == "-h") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (a == "--quiet" || a == "-q") {
                g_quiet = true;
            } else if (a == "--partial") {
                partial = true;
            } else if (a == "--chunk-size") {
                if (i + 1 >= argc) throw UsageError("--chunk-size needs a number");
                // The increment also steps over the number, which would otherwise be taken as an
                // argument of the command.
                chunk = ParseChunkSize(argv8[static_cast<std::size_t>(++i)], "--chunk-size");
            } else {
                args.push_back(a);
            }
        }
        if (args.empty()) throw UsageError("no command given");
        // A copy, because the erase below moves the remaining arguments forward and a reference
        // would then show the next one.
        const std::string command = args.front();
        args.erase(args.begin());
        if (command == "build") return Build(args, chunk, partial);
        if (command == "list") return List(args);
        if (command == "sets") return Sets(args);
        if (command == "extract") return Extract(args);
        if (command == "verify") return Verify(args, partial);
        throw UsageError("unknown command \"" + command + "\"");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "zdpack: %s\n(zdpack --help shows the usage)\n", OneLine(e.what()).c_str());
        return 2;
    } catch (const HostTextError& e) {
        std::fprintf(stderr, "zdpack: error: %s\n", OneLine(e.what()).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zdpack: error: %s\n", OneLine(e.what()).c_str());
        return 1;
    }
}
