// zdpack: the package tool for the people who ship the product. Writes the
// package archive (diDA.GZ) from a folder or a manifest, lists its
// directory, extracts a file set or every member, and checks it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "package/archive_writer.h"
#include "package/extract.h"
#include "package/file_names.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "platform/forwarding_filesystem.h"
#include "platform/text.h"
#include "tools/ansi_text.h"
#include "tools/tool_filesystem.h"

namespace {

using zd::Error;

constexpr const char* kUsage =
    "usage: zdpack <command> [options]\n"
    "\n"
    "commands:\n"
    "  build <archive> --folder <dir> [--chunk-size N]\n"
    "        writes an archive of the files directly inside <dir>, in name order\n"
    "  build <archive> --manifest <file> [--chunk-size N]\n"
    "        writes an archive of the files a manifest names, in its order; each\n"
    "        line: <source path> [| <stored name> [| <chunk size>]]; blank lines\n"
    "        and lines starting with # are skipped; relative sources are taken\n"
    "        from the manifest's folder\n"
    "  list <archive>\n"
    "        prints the directory: index, stored name, size, chunk size, chunks\n"
    "  extract <archive> <folder> --set <code>\n"
    "        extracts file set 5327, 7492 or 3815 into an existing folder, with\n"
    "        the renames, exactly as the setup program does\n"
    "  extract <archive> <folder> --all\n"
    "        writes every member under its stored name into <folder>\n"
    "  verify <archive>\n"
    "        checks that the archive is whole and that every row of the three\n"
    "        file sets selects a member\n"
    "\n"
    "options:\n"
    "  --chunk-size N   default chunk size, 1 to 32767 (default 4096)\n"
    "  --quiet          no progress output\n"
    "  --help           this text\n"
    "\n"
    "The archive holds at most 238 members; stored names have at most 20\n"
    "characters of the ANSI code page (Windows-1252) and must be plain file\n"
    "names. zdpack exits with 0 on success, 1 on an error and 2 on a usage\n"
    "error. The same inputs always give the same archive bytes.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool g_quiet = false;

// Progress on stderr, one line redrawn, only when the percentage changes.
class Progress {
public:
    explicit Progress(std::string label) : label_(std::move(label)) {}
    ~Progress() { Done(); }
    void Update(std::int64_t done, std::int64_t total) {
        if (g_quiet || total <= 0) return;
        const int pct = static_cast<int>(done * 100 / total);
        if (pct == last_) return;
        last_ = pct;
        std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), pct);
        std::fflush(stderr);
        shown_ = true;
    }
    void Done() {
        if (shown_) std::fprintf(stderr, "\n");
        shown_ = false;
    }

private:
    std::string label_;
    int last_ = -1;
    bool shown_ = false;
};

std::int32_t ParseChunkSize(const std::string& text, const std::string& where) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > zd::kMaxChunkSize) {
        throw Error(where + ": chunk size \"" + text + "\" is not a number from 1 to 32767");
    }
    return static_cast<std::int32_t>(v);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsAbsolute(const std::string& p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() > 1 && p[1] == ':');
}

// A member whose bytes are read from a host file when the writer needs them.
zd::ArchiveMember FileMember(zd::FileSystem& fs, const std::string& source, const std::string& hostName,
                             std::int32_t chunkSize, const std::string& where) {
    const auto ansi = zdpack::HostToAnsi(hostName);
    if (!ansi) throw Error(where + ": the name \"" + hostName + "\" has characters outside the ANSI code page");
    zd::ArchiveMember m;
    m.storedName = *ansi;
    m.chunkSize = chunkSize;
    auto in = std::shared_ptr<zd::InputFile>(fs.OpenRead(source));
    m.size = in->Length();
    m.source = [in, source](std::int64_t offset, std::uint8_t* out, std::size_t count) {
        if (in->ReadAt(offset, out, count) != count) throw Error("Cannot read '" + source + "': it became shorter");
    };
    return m;
}

std::vector<zd::ArchiveMember> MembersOfFolder(zd::FileSystem& fs, const std::string& folder, std::int32_t chunk) {
    if (!fs.FolderExists(folder)) throw Error("Folder not found: '" + folder + "'");
    auto files = fs.FilesIn(folder);
    std::sort(files.begin(), files.end());
    std::vector<zd::ArchiveMember> out;
    for (const auto& f : files) out.push_back(FileMember(fs, f, BaseName(f), chunk, "'" + f + "'"));
    if (out.empty()) throw Error("The folder '" + folder + "' holds no files");
    return out;
}

std::vector<zd::ArchiveMember> MembersOfManifest(zd::FileSystem& fs, const std::string& manifest, std::int32_t chunk) {
    std::ifstream in(manifest, std::ios::binary);
    if (!in) throw Error("Cannot read the manifest '" + manifest + "'");
    std::vector<zd::ArchiveMember> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = manifest + ":" + std::to_string(number);
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '|')) fields.push_back(field);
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
        std::string source = fields[0];
        if (!IsAbsolute(source)) source = zdpack::JoinPath(FolderOf(manifest), source);
        if (!fs.FileExists(source)) throw Error(where + ": source file not found: '" + source + "'");
        const std::string name = fields.size() > 1 && !fields[1].empty() ? fields[1] : BaseName(fields[0]);
        const std::int32_t c = fields.size() > 2 && !fields[2].empty() ? ParseChunkSize(fields[2], where) : chunk;
        out.push_back(FileMember(fs, source, name, c, where));
    }
    if (out.empty()) throw Error(manifest + ": the manifest names no files");
    return out;
}

int Build(const std::vector<std::string>& args, std::int32_t chunk) {
    if (args.size() != 3) throw UsageError("build takes <archive> and --folder <dir> or --manifest <file>");
    auto fs = zdpack::MakeHostFileSystem();
    std::vector<zd::ArchiveMember> members;
    if (args[1] == "--folder") {
        members = MembersOfFolder(*fs, args[2], chunk);
    } else if (args[1] == "--manifest") {
        members = MembersOfManifest(*fs, args[2], chunk);
    } else {
        throw UsageError("build takes --folder <dir> or --manifest <file>");
    }
    {
        Progress progress("writing " + args[0]);
        zd::WriteArchive(*fs, args[0], members, [&](std::int64_t d, std::int64_t t) { progress.Update(d, t); });
    }
    std::int64_t total = 0;
    for (const auto& m : members) total += m.Size();
    if (!g_quiet) std::printf("%s: %zu members, %lld bytes\n", args[0].c_str(), members.size(), static_cast<long long>(total));
    return 0;
}

int List(const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsageError("list takes <archive>");
    auto fs = zdpack::MakeHostFileSystem();
    const auto listing = zd::ReadArchiveListing(*fs, args[0]);
    std::printf("%5s  %-20s  %10s  %5s  %6s\n", "index", "name", "size", "chunk", "chunks");
    std::int64_t total = 0;
    for (std::size_t k = 0; k < listing.entries.size(); ++k) {
        const auto& e = listing.entries[k];
        std::printf("%5zu  %s  %10d  %5d  %6lld\n", k, zdpack::AnsiToHost(e.name).c_str(), e.size, e.chunkSize,
                    static_cast<long long>(zd::ChunkCountOf(e.size, e.chunkSize)));
        total += std::max<std::int32_t>(e.size, 0);
    }
    std::printf("%zu entries, %lld bytes of members, data area %lld bytes (directory announces %lld)\n",
                listing.entries.size(), static_cast<long long>(total), static_cast<long long>(listing.dataAreaLength),
                static_cast<long long>(listing.announcedData));
    return 0;
}

class ToolUi : public zd::UserInterface {
public:
    zd::MessageAnswer ShowMessage(const std::string&, const std::string&, zd::MessageIcon, zd::MessageButtons) override {
        return zd::MessageAnswer::Ok;
    }
    void SetBusyPointer(bool) override {}
    void Yield() override {}
};

class ToolClock : public zd::Clock {
public:
    int SecondOfMinute() override { return 0; }
    std::int64_t MonotonicMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

class ToolSystem : public zd::SystemInfo {
public:
    std::uint32_t GetSystemDirectoryRaw(char* buffer, std::uint32_t size) override {
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    bool GetUserNameRaw(char*, std::uint32_t*) override { return false; }
    std::string SetupSourceFolder() override { return "<zdpack-source>"; }
};

class NoShell : public zd::Shell {
public:
    std::string SpecialFolder(const std::string& name) override { throw Error("no special folder " + name); }
    void SaveShortcut(const zd::ShortcutSpec&) override { throw Error("no shortcuts"); }
};

class NoProcesses : public zd::Processes {
public:
    std::unique_ptr<zd::StartedProgram> Start(const std::string&, zd::WindowStyle, const std::string&) override {
        throw Error("no processes");
    }
    zd::ShellRun ShellExecuteAndWait(const std::string&, const std::string&, zd::WindowStyle, const std::string&) override {
        return {};
    }
};

// Reports the archive's read position as the extraction's progress.
class ReadProgressFs : public zd::ForwardingFileSystem {
public:
    ReadProgressFs(zd::FileSystem& inner, Progress& progress) : ForwardingFileSystem(inner), progress_(progress) {}
    std::unique_ptr<zd::InputFile> OpenRead(const std::string& p) override {
        return std::make_unique<File>(inner_.OpenRead(p), progress_);
    }

private:
    class File : public zd::InputFile {
    public:
        File(std::unique_ptr<zd::InputFile> f, Progress& p) : f_(std::move(f)), p_(p), length_(f_->Length()) {}
        std::int64_t Length() override { return length_; }
        std::size_t Read(void* b, std::size_t n) override {
            const std::size_t got = f_->Read(b, n);
            done_ += static_cast<std::int64_t>(got);
            p_.Update(done_, length_);
            return got;
        }
        std::size_t ReadAt(std::int64_t o, void* b, std::size_t n) override { return f_->ReadAt(o, b, n); }
        void Skip(std::int64_t count) override {
            f_->Skip(count);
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

int ExtractSet(zd::FileSystem& host, const std::string& archive, const std::string& folder, std::int16_t code) {
    if (!zd::FileSetRows(code)) throw Error("Set code " + std::to_string(code) + " names no file set (5327, 7492, 3815)");
    auto fs = zdpack::WithAlias(host, "<zdpack-source>\\files\\diDA.GZ", archive);
    Progress progress("extracting set " + std::to_string(code));
    ReadProgressFs watched(*fs, progress);
    ToolUi ui;
    ToolClock clock;
    ToolSystem system;
    NoShell shell;
    NoProcesses processes;
    zd::Ports ports{watched, shell, processes, system, ui, clock};
    // The extraction uses "\" between the folder and the names; the host
    // adapter takes it as a separator.
    zd::ExtractFileSet(ports, code, folder);
    return 0;
}

int ExtractAll(zd::FileSystem& fs, const std::string& archive, const std::string& folder) {
    const auto listing = zd::ReadArchiveListing(fs, archive);
    std::vector<std::string> targets;
    std::vector<std::int64_t> counts;
    std::int64_t rounds = 0;
    for (std::size_t k = 0; k < listing.entries.size(); ++k) {
        const auto& e = listing.entries[k];
        const std::string name = zd::TrimBlanks(e.name);
        if (auto why = zd::WhyNotPlainFileName(name)) {
            throw Error("entry " + std::to_string(k) + " \"" + zdpack::AnsiToHost(name) + "\": not a plain file name: " + *why);
        }
        if (e.chunkSize < 1 || e.size < 0) throw Error("entry " + std::to_string(k) + " \"" + name + "\": damaged record");
        if (!zd::KeystreamFits(zd::ReduceKey(e.chunkSize), e.chunkSize, zd::ChunkCountOf(e.size, e.chunkSize))) {
            throw Error("entry " + std::to_string(k) + " \"" + name + "\": keystream product past the 32-bit range");
        }
        targets.push_back(zdpack::JoinPath(folder, zdpack::AnsiToHost(name)));
        counts.push_back(zd::ChunkCountOf(e.size, e.chunkSize));
        rounds = std::max(rounds, counts.back());
    }
    if (listing.announcedData > listing.dataAreaLength) {
        throw Error("The archive's data area ends before the chunks its directory announces");
    }
    for (const auto& t : targets) {
        if (fs.FileExists(t)) fs.DeleteFile(t, true);
        fs.OpenAppend(t)->Close();
    }
    auto in = fs.OpenRead(archive);
    Progress progress("extracting " + archive);
    std::vector<std::uint8_t> chunk(zd::kMaxChunkSize);
    std::int64_t done = 0;
    for (std::int64_t r = 1; r <= rounds; ++r) {
        for (std::size_t j = 0; j < listing.entries.size(); ++j) {
            if (r > counts[j]) continue;
            const auto& e = listing.entries[j];
            const auto c = static_cast<std::size_t>(e.chunkSize);
            if (in->Read(chunk.data(), c) != c) throw Error("The archive ends before its announced chunks");
            done += static_cast<std::int64_t>(c);
            zd::UnscrambleBlock(std::span(chunk.data(), c), zd::ReduceKey(e.chunkSize), static_cast<std::int32_t>(r));
            const std::size_t n = r < counts[j] ? c : static_cast<std::size_t>(e.size - (counts[j] - 1) * e.chunkSize);
            auto out = fs.OpenAppend(targets[j]);
            if (!out || !out->Write(chunk.data(), n)) throw Error("Cannot write '" + targets[j] + "'");
            out->Close();
        }
        progress.Update(done, listing.announcedData);
    }
    return 0;
}

int Extract(const std::vector<std::string>& args) {
    if (args.size() < 3) throw UsageError("extract takes <archive> <folder> and --set <code> or --all");
    auto fs = zdpack::MakeHostFileSystem();
    const std::string& archive = args[0];
    const std::string& folder = args[1];
    if (!fs->FileExists(archive)) throw Error("File not found: '" + archive + "'");
    if (!fs->FolderExists(folder)) throw Error("Folder not found: '" + folder + "' (create it first)");
    if (args[2] == "--all" && args.size() == 3) return ExtractAll(*fs, archive, folder);
    if (args[2] == "--set" && args.size() == 4) {
        char* end = nullptr;
        const long code = std::strtol(args[3].c_str(), &end, 10);
        if (args[3].empty() || *end != '\0' || code < -32768 || code > 32767) {
            throw UsageError("--set takes a number: 5327, 7492 or 3815");
        }
        return ExtractSet(*fs, archive, folder, static_cast<std::int16_t>(code));
    }
    throw UsageError("extract takes <archive> <folder> and --set <code> or --all");
}

int Verify(const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsageError("verify takes <archive>");
    auto fs = zdpack::MakeHostFileSystem();
    const auto problems = zd::VerifyArchive(*fs, args[0]);
    for (const auto& p : problems) std::fprintf(stderr, "zdpack: %s: %s\n", args[0].c_str(), zdpack::AnsiToHost(p).c_str());
    if (!problems.empty()) return 1;
    if (!g_quiet) std::printf("%s: whole; every row of sets 5327, 7492 and 3815 selects a member\n", args[0].c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::int32_t chunk = 4096;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--help" || a == "-h") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (a == "--quiet" || a == "-q") {
                g_quiet = true;
            } else if (a == "--chunk-size") {
                if (i + 1 >= argc) throw UsageError("--chunk-size needs a number");
                chunk = ParseChunkSize(argv[++i], "--chunk-size");
            } else {
                args.push_back(a);
            }
        }
        if (args.empty()) throw UsageError("no command given");
        const std::string command = args.front();
        args.erase(args.begin());
        if (command == "build") return Build(args, chunk);
        if (command == "list") return List(args);
        if (command == "extract") return Extract(args);
        if (command == "verify") return Verify(args);
        throw UsageError("unknown command \"" + command + "\"");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "zdpack: %s\n(zdpack --help shows the usage)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zdpack: error: %s\n", zdpack::AnsiToHost(e.what()).c_str());
        return 1;
    }
}
