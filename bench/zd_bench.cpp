// Benchmark of the package archive: builds an archive of realistic members
// (one for every row of the three file sets, ~256 MB), then prints, one
// figure a line as "name: value":
//   archive_mb              member bytes in the archive
//   written_mb              member bytes that extracting sets 5327, 7492 and
//                           3815 writes ("SYSINFO.OCX" is in two sets, so
//                           it is written twice)
//   extract_mb_s            written_mb per second of that extraction, as the
//                           setup program does it: each set goes through the
//                           data area once, passing over the chunks of other
//                           members; every chunk of a selected member is read,
//                           unscrambled and appended to its file, which is
//                           opened and closed for each chunk. Best of three.
//   copy_mb_s               written_mb per second of a plain copy that writes
//                           the same files with the same sizes, reading as
//                           many bytes from the archive (one open per file,
//                           64 KB blocks, no unscrambling). Best of three,
//                           taken in turns with the extraction.
//   extract_to_copy_ratio
//   unscramble_gb_s         one core, with the per-byte yield to a cheap hook
//   unscramble_raw_gb_s     one core, without yields
//   peak_rss_mb_16mb, peak_rss_mb_1gb, peak_rss_mb_256mb
//                           peak resident memory of a child process that
//                           extracts the three sets from an archive of that size
// Usage: zd_bench [--work DIR] [--size-mb N] [--skip-1gb]
//        zd_bench --make-archive ROOT MB    (leaves the archive for profiling)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "package/archive_writer.h"
#include "package/extract.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "platform/posix/posix_filesystem.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A yield hook as cheap as the program's: it looks at the time only every
// 64 K yields, and takes a run of yields at once.
class CheapUi : public zd::UserInterface {
public:
    zd::MessageAnswer ShowMessage(const std::string&, const std::string&, zd::MessageIcon, zd::MessageButtons) override {
        return zd::MessageAnswer::Ok;
    }
    void SetBusyPointer(bool) override {}
    void Yield() override { YieldMany(1); }
    void YieldMany(std::uint32_t count) override {
        const auto before = calls_;
        calls_ += count;
        if ((before >> 16) == (calls_ >> 16)) return;
        last_ = Clock::now();
    }
    unsigned long long calls_ = 0;
    Clock::time_point last_;
};

class BenchClock : public zd::Clock {
public:
    int SecondOfMinute() override { return 0; }
    std::int64_t MonotonicMs() override { return 0; }
    void Sleep(std::uint32_t ms) override { usleep(ms * 1000); }
};

class BenchSystem : public zd::SystemInfo {
public:
    std::uint32_t GetSystemDirectoryRaw(char* b, std::uint32_t n) override {
        if (n) b[0] = 0;
        return 0;
    }
    bool GetUserNameRaw(char*, std::uint32_t*) override { return false; }
    std::string SetupSourceFolder() override { return "C:\\dist"; }
};

class NoShell : public zd::Shell {
public:
    std::string SpecialFolder(const std::string&) override { return {}; }
    void SaveShortcut(const zd::ShortcutSpec&) override {}
};

class NoProcesses : public zd::Processes {
public:
    std::unique_ptr<zd::StartedProgram> Start(const std::string&, zd::WindowStyle, const std::string&) override {
        throw zd::Error("no processes");
    }
    zd::ShellRun ShellExecuteAndWait(const std::string&, const std::string&, zd::WindowStyle, const std::string&) override {
        return {};
    }
};

// Fast deterministic content: mostly incompressible with some text-like runs.
void Fill(std::uint64_t seed, std::int64_t offset, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t x = seed ^ static_cast<std::uint64_t>(offset + static_cast<std::int64_t>(i)) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 32;
        out[i] = ((offset + static_cast<std::int64_t>(i)) & 1023) < 200 ? static_cast<std::uint8_t>('a' + (x % 26))
                                                                          : static_cast<std::uint8_t>(x);
    }
}

// One member for every row of the three sets; the programs and controls
// carry most of the bytes, like the product's.
std::vector<zd::ArchiveMember> RealisticMembers(std::int64_t totalBytes) {
    std::vector<std::string> names;
    for (const auto code : zd::kAllSetCodes) {
        for (const auto& row : *zd::FileSetRows(code)) {
            const std::string n(row.memberName);
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
    }
    std::vector<double> weight;
    double sum = 0;
    for (const auto& n : names) {
        double w = 1;
        if (n.ends_with(".exe")) w = 12;
        if (n.ends_with(".OCX") || n.ends_with(".pdf")) w = 6;
        if (n.ends_with(".SIG") || n.ends_with(".qvm")) w = 4;
        weight.push_back(w);
        sum += w;
    }
    static constexpr std::int32_t kChunks[] = {32767, 16384, 8192, 4096};
    std::vector<zd::ArchiveMember> out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        zd::ArchiveMember m;
        m.storedName = names[i];
        m.size = static_cast<std::int64_t>(static_cast<double>(totalBytes) * weight[i] / sum) + static_cast<std::int64_t>(i * 97);
        m.chunkSize = kChunks[i % 4];
        const std::uint64_t seed = i + 1;
        m.source = [seed](std::int64_t off, std::uint8_t* o, std::size_t n) { Fill(seed, off, o, n); };
        out.push_back(std::move(m));
    }
    return out;
}

std::int64_t MemberBytes(const std::vector<zd::ArchiveMember>& members) {
    std::int64_t t = 0;
    for (const auto& m : members) t += m.Size();
    return t;
}

// The files that extracting the three sets writes, in the order it writes
// them: every entry that a row of a set selects, into that set's folder.
struct Output {
    std::string folder;  // "prod" or "x86"
    std::string name;    // the stored name
    std::int64_t size = 0;
};

std::vector<Output> SetOutputs(const std::vector<zd::EntryRecord>& entries) {
    std::vector<Output> out;
    for (const auto code : zd::kAllSetCodes) {
        const std::string folder = code == zd::kSetX86Files ? "x86" : "prod";
        for (const auto& e : entries) {
            const std::string name = zd::TrimBlanks(e.name);
            for (const auto& row : *zd::FileSetRows(code)) {
                if (zd::LowerAscii(name).find(zd::LowerAscii(row.memberName)) == std::string::npos) continue;
                out.push_back({folder, name, e.size});
                break;
            }
        }
    }
    return out;
}

std::int64_t WrittenBytes(const std::vector<Output>& outputs) {
    std::int64_t t = 0;
    for (const auto& o : outputs) t += o.size;
    return t;
}

// Child: extracts the three sets from <root>/C/dist/files/diDA.GZ into
// C:\out\prod and C:\out\x86, prints the seconds it took.
int ChildExtract(const std::string& root) {
    zd::PosixFileSystem fsys(root);
    CheapUi ui;
    BenchClock clock;
    BenchSystem system;
    NoShell shell;
    NoProcesses processes;
    zd::Ports ports{fsys, shell, processes, system, ui, clock};
    const auto start = Clock::now();
    zd::ExtractFileSet(ports, zd::kSetProductFiles, "C:\\out\\prod");
    zd::ExtractFileSet(ports, zd::kSetProductPrograms, "C:\\out\\prod");
    zd::ExtractFileSet(ports, zd::kSetX86Files, "C:\\out\\x86");
    std::printf("%.6f\n", Seconds(start));
    return 0;
}

// Child: the plain copy of the same files. It reads the data area from its
// start (from the start again should it run out) as the bytes to write.
int ChildCopy(const std::string& root) {
    const std::string archive = root + "/C/dist/files/diDA.GZ";
    const auto start = Clock::now();
    zd::PosixFileSystem fsys(root);
    const auto listing = zd::ReadArchiveListing(fsys, "C:\\dist\\files\\diDA.GZ");
    FILE* in = std::fopen(archive.c_str(), "rb");
    if (!in) return 1;
    std::vector<char> buf(1 << 16);
    std::int64_t at = 0;
    for (const auto& f : SetOutputs(listing.entries)) {
        const std::string out = root + "/C/copy/" + f.folder + "/" + f.name;
        FILE* o = std::fopen(out.c_str(), "wb");
        if (!o) return 1;
        std::int64_t left = f.size;
        while (left > 0) {
            if (at == listing.dataAreaLength) {
                if (std::fseek(in, 0, SEEK_SET) != 0) return 1;
                at = 0;
            }
            const std::size_t n = static_cast<std::size_t>(
                std::min({left, static_cast<std::int64_t>(buf.size()), listing.dataAreaLength - at}));
            if (std::fread(buf.data(), 1, n, in) != n || std::fwrite(buf.data(), 1, n, o) != n) return 1;
            left -= static_cast<std::int64_t>(n);
            at += static_cast<std::int64_t>(n);
        }
        std::fclose(o);
    }
    std::fclose(in);
    std::printf("%.6f\n", Seconds(start));
    return 0;
}

struct ChildResult {
    double seconds = 0;
    double peakRssMb = 0;
};

ChildResult RunChild(const std::string& self, const std::string& mode, const std::string& root) {
    int pipefd[2];
    if (pipe(pipefd) != 0) throw zd::Error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        execl(self.c_str(), self.c_str(), mode.c_str(), root.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipefd[1]);
    std::string out;
    char b[256];
    ssize_t n;
    while ((n = read(pipefd[0], b, sizeof b)) > 0) out.append(b, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw zd::Error("child " + mode + " failed");
    return {std::atof(out.c_str()), static_cast<double>(ru.ru_maxrss) / 1024.0};
}

void ResetOutputs(const fs::path& root) {
    std::error_code ec;
    fs::remove_all(root / "C" / "out", ec);
    fs::remove_all(root / "C" / "copy", ec);
    fs::create_directories(root / "C" / "out" / "prod");
    fs::create_directories(root / "C" / "out" / "x86");
    fs::create_directories(root / "C" / "copy" / "prod");
    fs::create_directories(root / "C" / "copy" / "x86");
}

std::vector<zd::ArchiveMember> MakeArchive(const fs::path& root, std::int64_t bytes) {
    fs::create_directories(root / "C" / "dist" / "files");
    zd::PosixFileSystem fsys(root);
    auto members = RealisticMembers(bytes);
    zd::WriteArchive(fsys, "C:\\dist\\files\\diDA.GZ", members);
    return members;
}

double UnscrambleGbS(bool withYield) {
    std::vector<std::uint8_t> block(32767);
    Fill(7, 0, block.data(), block.size());
    CheapUi ui;
    const std::int64_t total = 2LL << 30;
    const auto start = Clock::now();
    std::int64_t done = 0;
    for (std::int32_t r = 1; done < total; ++r) {
        zd::UnscrambleBlock(block, zd::ReduceKey(32767), r % 30000 + 1, withYield ? &ui : nullptr);
        done += static_cast<std::int64_t>(block.size());
    }
    const double s = Seconds(start);
    volatile std::uint8_t sink = block[100];
    (void)sink;
    return static_cast<double>(done) / s / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child-extract") == 0) return ChildExtract(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--child-copy") == 0) return ChildCopy(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--make-archive") == 0) {
        // For profiling one side alone: zd_bench --make-archive ROOT MB, then
        // zd_bench --child-extract ROOT (or --child-copy ROOT) under perf.
        MakeArchive(argv[2], std::atoll(argv[3]) << 20);
        ResetOutputs(argv[2]);
        return 0;
    }
    std::string work = fs::temp_directory_path().string();
    std::int64_t sizeMb = 256;
    bool skip1g = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--size-mb" && i + 1 < argc) {
            sizeMb = std::atoll(argv[++i]);
        } else if (a == "--skip-1gb") {
            skip1g = true;
        } else {
            std::fprintf(stderr, "usage: zd_bench [--work DIR] [--size-mb N] [--skip-1gb]\n");
            return 2;
        }
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path root = fs::path(work) / ("zd-bench-" + std::to_string(getpid()));
    try {
        // Main run.
        auto members = MakeArchive(root, sizeMb << 20);
        const double memberBytes = static_cast<double>(MemberBytes(members));
        zd::PosixFileSystem fsys(root);
        const double bytes =
            static_cast<double>(WrittenBytes(SetOutputs(zd::ReadArchiveListing(fsys, "C:\\dist\\files\\diDA.GZ").entries)));
        std::fprintf(stderr, "bench: archive of %.1f MB written\n", static_cast<double>(fs::file_size(root / "C" / "dist" / "files" / "diDA.GZ")) / 1048576.0);
        ResetOutputs(root);
        RunChild(self, "--child-copy", root.string());  // warm the cache
        // Best of three each, taken in turns, so that a burst of other work
        // on the machine does not land on one side only.
        ChildResult copy, extract;
        double extractPeakMb = 0;
        for (int round = 0; round < 3; ++round) {
            ResetOutputs(root);
            const auto c = RunChild(self, "--child-copy", root.string());
            ResetOutputs(root);
            const auto x = RunChild(self, "--child-extract", root.string());
            if (round == 0 || c.seconds < copy.seconds) copy = c;
            if (round == 0 || x.seconds < extract.seconds) extract = x;
            extractPeakMb = std::max(extractPeakMb, x.peakRssMb);
        }
        ResetOutputs(root);
        const double extractMbS = bytes / extract.seconds / 1048576.0;
        const double copyMbS = bytes / copy.seconds / 1048576.0;
        std::printf("archive_mb: %.1f\n", memberBytes / 1048576.0);
        std::printf("written_mb: %.1f\n", bytes / 1048576.0);
        std::printf("extract_mb_s: %.1f\n", extractMbS);
        std::printf("copy_mb_s: %.1f\n", copyMbS);
        std::printf("extract_to_copy_ratio: %.2f\n", extractMbS / copyMbS);
        std::printf("unscramble_gb_s: %.2f\n", UnscrambleGbS(true));
        std::printf("unscramble_raw_gb_s: %.2f\n", UnscrambleGbS(false));
        std::printf("peak_rss_mb_%lldmb: %.1f\n", static_cast<long long>(sizeMb), extractPeakMb);
        std::fflush(stdout);
        std::error_code ec;
        fs::remove_all(root, ec);

        // Peak memory for a small and a large archive.
        for (const std::int64_t mb : {16LL, 1024LL}) {
            if (mb == 1024 && skip1g) continue;
            MakeArchive(root, mb << 20);
            ResetOutputs(root);
            const auto r = RunChild(self, "--child-extract", root.string());
            std::printf("peak_rss_mb_%s: %.1f\n", mb == 16 ? "16mb" : "1gb", r.peakRssMb);
            std::fflush(stdout);
            fs::remove_all(root, ec);
        }
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove_all(root, ec);
        std::fprintf(stderr, "bench: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
