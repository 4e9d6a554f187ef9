// Benchmark of the package archive: builds an archive of realistic members
// (one for every row of the three file sets, ~256 MB) with the package
// tool's default chunk sizes (the largest legal), then prints, one figure a
// line as "name: value":
//   archive_mb              member bytes in the archive
//   written_mb              member bytes that extracting sets 5327, 7492 and
//                           3815 writes ("SYSINFO.OCX" is in two sets, so
//                           it is written twice)
//   chunks_per_mb           chunks that extraction appends per MB written
//   extract_mb_s            written_mb per second of that extraction, as the
//                           setup program does it: each set goes through the
//                           data area once, reading only the chunks of its
//                           members (a run of neighbouring ones in one read);
//                           every chunk is unscrambled and appended to its
//                           file, created once and held. Best of five.
//   copy_mb_s               written_mb per second of a plain copy that writes
//                           the same files with the same sizes, reading as
//                           many bytes from the archive (one open per file,
//                           64 KB blocks, no unscrambling). Best of five,
//                           taken in turns with the extraction.
//   extract_to_copy_ratio
//   floor_mb_s              written_mb per second of the bare system calls
//                           that the chunk loop cannot do without: the same
//                           chunks in the same order, each selected one read
//                           where it lies and appended to its held file (one
//                           pread and one write a chunk); no unscrambling,
//                           checks or ports
//   floor_to_copy_ratio     what one write a chunk costs against the copy's
//                           64 KB writes
//   extract_to_floor_ratio  how near the extraction comes to that
//   extract_to_copy_ratio_8k  the same with every member in 8192-byte chunks
//   unscramble_gb_s         one core, with the per-byte yield to a cheap hook
//   unscramble_raw_gb_s     one core, without yields
//   peak_rss_mb_16mb, peak_rss_mb_1gb, peak_rss_mb_256mb
//                           peak resident memory of a child process that
//                           extracts the three sets from an archive of that size
// Under Wine (--wine-build DIR: a win64 build with zdpack.exe and
// zd_bench_copy.exe; WINEPREFIX set up by scripts/bench.sh), on an archive of
// --wine-size-mb (96) MB, median of three rounds taken in turns, each the
// whole Wine process:
//   extract_wine_mb_s       zdpack.exe extract --all (the extraction through
//                           the Win32 adapter), member bytes per second
//   copy_wine_mb_s          zd_bench_copy.exe writing the same files with
//                           64 KB writes
//   extract_wine_to_copy_ratio
//   extract_wine_mb_s_8k    zdpack.exe on the same members in 8192-byte chunks
// Without Wine or the build these lines say "skipped" and why.
// Usage: zd_bench [--work DIR] [--size-mb N] [--skip-1gb] [--wine-build DIR] [--wine-size-mb N]
//        zd_bench --make-archive DIR MB    (leaves DIR/diDA.GZ for profiling)
#include <fcntl.h>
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
#include "platform/quiet_ports.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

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
// carry most of the bytes, like the product's. `chunkSize` 0: the default.
std::vector<zd::ArchiveMember> RealisticMembers(std::int64_t totalBytes, std::int32_t chunkSize) {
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
    std::vector<zd::ArchiveMember> out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        zd::ArchiveMember m;
        m.storedName = names[i];
        m.size = static_cast<std::int64_t>(static_cast<double>(totalBytes) * weight[i] / sum) + static_cast<std::int64_t>(i * 97);
        m.chunkSize = chunkSize;
        const std::uint64_t seed = i + 1;
        m.source = [seed](std::int64_t off, std::uint8_t* o, std::size_t n) { Fill(seed, off, o, n); };
        out.push_back(std::move(m));
    }
    return out;
}

// The files that extracting the three sets writes, in the order it writes
// them: every entry that a row of a set selects, into that set's folder,
// with the file set's selection.
struct Output {
    std::string folder;  // "prod" or "x86"
    std::string name;    // the stored name
    std::int64_t size = 0;
    std::int64_t chunks = 0;
};

std::vector<Output> SetOutputs(const std::vector<zd::PackageEntry>& entries) {
    std::vector<Output> out;
    for (const auto code : zd::kAllSetCodes) {
        const std::string folder = code == zd::kSetX86Files ? "x86" : "prod";
        const auto selection = zd::SelectEntries(entries, *zd::FileSetRows(code));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!selection.states[i].selected) continue;
            out.push_back({folder, entries[i].name, entries[i].size, selection.states[i].chunkCount});
        }
    }
    return out;
}

// Child: extracts the three sets from ARCHIVE into OUT/prod and OUT/x86,
// prints the seconds it took.
int ChildExtract(const std::string& archive, const std::string& out) {
    zd::PosixFileSystem fsys(zd::PosixFileSystem::HostPaths{});
    zd::QuietPorts quiet(fsys);
    const auto start = Clock::now();
    zd::ExtractPackage(quiet.ports, archive, zd::kSetProductFiles, out + "/prod");
    zd::ExtractPackage(quiet.ports, archive, zd::kSetProductPrograms, out + "/prod");
    zd::ExtractPackage(quiet.ports, archive, zd::kSetX86Files, out + "/x86");
    std::printf("%.6f\n", Seconds(start));
    return 0;
}

// Child: the floor of the extraction. The chunk loop of the three sets with
// nothing but its system calls: each target created once and held, every
// selected chunk read where it lies (one pread) and appended to its file
// (one write), in round order; no unscrambling, checks or ports. The old
// files are deleted first; there is no rename pass.
int ChildFloor(const std::string& archive, const std::string& outRoot) {
    const auto start = Clock::now();
    zd::PosixFileSystem fsys(zd::PosixFileSystem::HostPaths{});
    const auto dir = zd::ReadArchiveDirectory(fsys, archive);
    const int in = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    std::vector<char> buf(32767);
    for (const auto code : zd::kAllSetCodes) {
        const std::string folder = outRoot + (code == zd::kSetX86Files ? "/x86/" : "/prod/");
        const auto selection = zd::SelectEntries(dir.entries, *zd::FileSetRows(code));
        std::int32_t rounds = 0;
        std::vector<int> held(dir.entries.size(), -1);
        for (std::size_t j = 0; j < dir.entries.size(); ++j) {
            rounds = std::max(rounds, selection.states[j].chunkCount);
            if (!selection.states[j].selected || selection.states[j].chunkCount == 0) continue;
            // Each member goes into a new empty file, as in the extraction.
            const std::string path = folder + selection.directory[j].name;
            ::unlink(path.c_str());
            held[j] = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
            if (held[j] < 0) return 1;
        }
        off_t at = 0;
        for (std::int32_t r = 1; r <= rounds; ++r) {
            for (std::size_t j = 0; j < dir.entries.size(); ++j) {
                const auto& st = selection.states[j];
                if (r > st.chunkCount) continue;
                const auto& e = selection.directory[j];
                const auto size = static_cast<std::size_t>(e.chunkSize);
                const off_t here = at;
                at += static_cast<off_t>(size);
                if (!st.selected) continue;
                if (buf.size() < size) buf.resize(size);
                if (::pread(in, buf.data(), size, here) != static_cast<ssize_t>(size)) return 1;
                const std::size_t length = r < st.chunkCount ? size
                    : static_cast<std::size_t>(e.size - static_cast<std::int64_t>(st.chunkCount - 1) * e.chunkSize);
                if (::write(held[j], buf.data(), length) != static_cast<ssize_t>(length)) return 1;
            }
        }
        for (const int fd : held) {
            if (fd >= 0) ::close(fd);
        }
    }
    ::close(in);
    std::printf("%.6f\n", Seconds(start));
    return 0;
}

// Child: the plain copy of the same files. It reads the data area from its
// start (from the start again should it run out) as the bytes to write.
int ChildCopy(const std::string& archive, const std::string& outRoot) {
    const auto start = Clock::now();
    zd::PosixFileSystem fsys(zd::PosixFileSystem::HostPaths{});
    const auto dir = zd::ReadArchiveDirectory(fsys, archive);
    FILE* in = std::fopen(archive.c_str(), "rb");
    if (!in) return 1;
    std::vector<char> buf(1 << 16);
    std::int64_t at = 0;
    for (const auto& f : SetOutputs(dir.entries)) {
        const std::string out = outRoot + "/" + f.folder + "/" + f.name;
        FILE* o = std::fopen(out.c_str(), "wb");
        if (!o) return 1;
        std::int64_t left = f.size;
        while (left > 0) {
            if (at == dir.dataAreaLength) {
                if (std::fseek(in, 0, SEEK_SET) != 0) return 1;
                at = 0;
            }
            const std::size_t n = static_cast<std::size_t>(
                std::min({left, static_cast<std::int64_t>(buf.size()), dir.dataAreaLength - at}));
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

// Runs argv as a child process (stdout captured, stderr to /dev/null when
// `quietErr`); its wall time, what it printed and its peak memory.
ChildResult Run(const std::vector<std::string>& argv, std::string* printed = nullptr, bool quietErr = false) {
    int pipefd[2];
    if (pipe(pipefd) != 0) throw zd::Error("pipe");
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        if (quietErr) {
            FILE* null = std::fopen("/dev/null", "w");
            if (null) dup2(fileno(null), 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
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
    const double wall = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw zd::Error("child " + argv[0] + " " + argv[1] + " failed");
    if (printed) *printed = out;
    return {wall, static_cast<double>(ru.ru_maxrss) / 1024.0};
}

// A child of this program: the seconds it printed, its peak memory.
ChildResult RunChild(const std::string& self, const std::string& mode, const std::string& archive, const std::string& out) {
    std::string printed;
    const auto r = Run({self, mode, archive, out}, &printed);
    return {std::atof(printed.c_str()), r.peakRssMb};
}

void ResetOutputs(const fs::path& root) {
    std::error_code ec;
    for (const char* side : {"out", "copy"}) {
        fs::remove_all(root / side, ec);
        fs::create_directories(root / side / "prod");
        fs::create_directories(root / side / "x86");
    }
}

std::vector<zd::ArchiveMember> MakeArchive(const fs::path& path, std::int64_t bytes, std::int32_t chunkSize = 0) {
    fs::create_directories(path.parent_path());
    zd::PosixFileSystem fsys(zd::PosixFileSystem::HostPaths{});
    auto members = RealisticMembers(bytes, chunkSize);
    zd::WriteArchive(fsys, path.string(), members);
    return members;
}

double UnscrambleGbS(bool withYield) {
    std::vector<std::uint8_t> block(32767);
    Fill(7, 0, block.data(), block.size());
    zd::QuietUi ui;
    zd::Unscrambler unscrambler;
    const std::int64_t total = 2LL << 30;
    const auto start = Clock::now();
    std::int64_t done = 0;
    for (std::int32_t r = 1; done < total; ++r) {
        unscrambler.Block(block, zd::ReduceKey(32767), r % 30000 + 1, withYield ? &ui : nullptr);
        done += static_cast<std::int64_t>(block.size());
    }
    const double s = Seconds(start);
    volatile std::uint8_t sink = block[100];
    (void)sink;
    return static_cast<double>(done) / s / 1e9;
}

// Best of five extractions of `archive`, each taken in turn with a copy
// (and with the floor, when asked).
struct Native {
    ChildResult copy, extract, floor;
    double peakRssMb = 0;
};

Native MeasureNative(const std::string& self, const fs::path& root, const std::string& archive, bool withFloor) {
    Native n;
    auto best = [](ChildResult& kept, const ChildResult& taken, int round) {
        if (round == 0 || taken.seconds < kept.seconds) kept = taken;
    };
    for (int round = 0; round < 5; ++round) {
        ResetOutputs(root);
        best(n.copy, RunChild(self, "--child-copy", archive, (root / "copy").string()), round);
        ResetOutputs(root);
        const auto x = RunChild(self, "--child-extract", archive, (root / "out").string());
        best(n.extract, x, round);
        n.peakRssMb = std::max(n.peakRssMb, x.peakRssMb);
        if (withFloor) {
            ResetOutputs(root);
            best(n.floor, RunChild(self, "--child-floor", archive, (root / "out").string()), round);
        }
    }
    ResetOutputs(root);
    return n;
}

std::string WinePath(const fs::path& p) {
    std::string out = "Z:" + fs::absolute(p).string();
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Why the Wine figures cannot be taken, or nothing.
std::string WineMissing(const std::string& build) {
    if (build.empty()) return "no win64 build given (scripts/bench.sh gives one when MinGW-w64 and Wine are there)";
    if (std::system("command -v wine >/dev/null 2>&1") != 0) return "wine is not installed";
    if (!std::getenv("WINEPREFIX")) return "WINEPREFIX is not set (scripts/bench.sh sets up a prefix)";
    for (const char* exe : {"tools/zdpack.exe", "bench/zd_bench_copy.exe"}) {
        if (!fs::exists(fs::path(build) / exe)) return std::string("no ") + exe + " in " + build;
    }
    return {};
}

void MeasureWine(const std::string& build, const fs::path& root, std::int64_t sizeMb) {
    if (const std::string why = WineMissing(build); !why.empty()) {
        for (const char* name : {"extract_wine_mb_s", "copy_wine_mb_s", "extract_wine_to_copy_ratio", "extract_wine_mb_s_8k"}) {
            std::printf("%s: skipped (%s)\n", name, why.c_str());
        }
        std::fflush(stdout);
        return;
    }
    const fs::path zdpack = fs::path(build) / "tools" / "zdpack.exe";
    const fs::path copier = fs::path(build) / "bench" / "zd_bench_copy.exe";
    const fs::path archive = root / "wine" / "diDA.GZ";
    const fs::path archive8k = root / "wine" / "diDA-8k.GZ";
    const auto members = MakeArchive(archive, sizeMb << 20);
    MakeArchive(archive8k, sizeMb << 20, 8192);
    double bytes = 0;
    for (const auto& m : members) bytes += static_cast<double>(m.Size());
    const fs::path out = root / "wine" / "out";
    auto fresh = [&] {
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directories(out);
    };
    auto extract = [&](const fs::path& a) {
        fresh();
        return Run({"wine", zdpack.string(), "--quiet", "extract", WinePath(a), WinePath(out), "--all"}, nullptr, true).seconds;
    };
    auto copy = [&] {
        fresh();
        return Run({"wine", copier.string(), WinePath(archive), WinePath(out)}, nullptr, true).seconds;
    };
    copy();  // Wine's first start in the prefix, and the page cache
    std::vector<double> e, c, e8;
    for (int round = 0; round < 3; ++round) {
        c.push_back(copy());
        e.push_back(extract(archive));
        e8.push_back(extract(archive8k));
    }
    fresh();
    const double extractMbS = bytes / Median(e) / 1048576.0;
    const double copyMbS = bytes / Median(c) / 1048576.0;
    std::printf("extract_wine_mb_s: %.1f\n", extractMbS);
    std::printf("copy_wine_mb_s: %.1f\n", copyMbS);
    std::printf("extract_wine_to_copy_ratio: %.2f\n", extractMbS / copyMbS);
    std::printf("extract_wine_mb_s_8k: %.1f\n", bytes / Median(e8) / 1048576.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child-extract") == 0) return ChildExtract(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--child-copy") == 0) return ChildCopy(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--child-floor") == 0) return ChildFloor(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--make-archive") == 0) {
        // For profiling one side alone: zd_bench --make-archive DIR MB, then
        // zd_bench --child-extract DIR/diDA.GZ DIR/out under perf.
        MakeArchive(fs::path(argv[2]) / "diDA.GZ", std::atoll(argv[3]) << 20);
        ResetOutputs(argv[2]);
        return 0;
    }
    std::string work = fs::temp_directory_path().string();
    std::string wineBuild;
    std::int64_t sizeMb = 256, wineSizeMb = 96;
    bool skip1g = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--size-mb" && i + 1 < argc) {
            sizeMb = std::atoll(argv[++i]);
        } else if (a == "--wine-build" && i + 1 < argc) {
            wineBuild = fs::absolute(argv[++i]).string();
        } else if (a == "--wine-size-mb" && i + 1 < argc) {
            wineSizeMb = std::atoll(argv[++i]);
        } else if (a == "--skip-1gb") {
            skip1g = true;
        } else {
            std::fprintf(stderr,
                         "usage: zd_bench [--work DIR] [--size-mb N] [--skip-1gb] [--wine-build DIR] [--wine-size-mb N]\n");
            return 2;
        }
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path root = fs::path(work) / ("zd-bench-" + std::to_string(getpid()));
    try {
        // Main run: the default chunk sizes, and 8192-byte chunks beside them.
        const fs::path archive = root / "dist" / "diDA.GZ";
        const fs::path archive8k = root / "dist" / "diDA-8k.GZ";
        auto members = MakeArchive(archive, sizeMb << 20);
        MakeArchive(archive8k, sizeMb << 20, 8192);
        double memberBytes = 0;
        for (const auto& m : members) memberBytes += static_cast<double>(m.Size());
        zd::PosixFileSystem fsys(zd::PosixFileSystem::HostPaths{});
        double bytes = 0, chunks = 0;
        for (const auto& o : SetOutputs(zd::ReadArchiveDirectory(fsys, archive.string()).entries)) {
            bytes += static_cast<double>(o.size);
            chunks += static_cast<double>(o.chunks);
        }
        std::fprintf(stderr, "bench: archive of %.1f MB written\n", static_cast<double>(fs::file_size(archive)) / 1048576.0);
        ResetOutputs(root);
        RunChild(self, "--child-copy", archive.string(), (root / "copy").string());  // warm the cache
        const Native main = MeasureNative(self, root, archive.string(), true);
        const Native eight = MeasureNative(self, root, archive8k.string(), false);
        const double extractMbS = bytes / main.extract.seconds / 1048576.0;
        const double copyMbS = bytes / main.copy.seconds / 1048576.0;
        const double extract8kMbS = bytes / eight.extract.seconds / 1048576.0;
        const double copy8kMbS = bytes / eight.copy.seconds / 1048576.0;
        std::printf("archive_mb: %.1f\n", memberBytes / 1048576.0);
        std::printf("written_mb: %.1f\n", bytes / 1048576.0);
        std::printf("chunks_per_mb: %.1f\n", chunks / (bytes / 1048576.0));
        std::printf("extract_mb_s: %.1f\n", extractMbS);
        std::printf("copy_mb_s: %.1f\n", copyMbS);
        std::printf("extract_to_copy_ratio: %.2f\n", extractMbS / copyMbS);
        const double floorMbS = bytes / main.floor.seconds / 1048576.0;
        std::printf("floor_mb_s: %.1f\n", floorMbS);
        std::printf("floor_to_copy_ratio: %.2f\n", floorMbS / copyMbS);
        std::printf("extract_to_floor_ratio: %.2f\n", extractMbS / floorMbS);
        std::printf("extract_to_copy_ratio_8k: %.2f\n", extract8kMbS / copy8kMbS);
        std::printf("unscramble_gb_s: %.2f\n", UnscrambleGbS(true));
        std::printf("unscramble_raw_gb_s: %.2f\n", UnscrambleGbS(false));
        std::printf("peak_rss_mb_%lldmb: %.1f\n", static_cast<long long>(sizeMb), main.peakRssMb);
        std::fflush(stdout);
        std::error_code ec;
        fs::remove_all(root, ec);

        // Peak memory for a small and a large archive.
        for (const std::int64_t mb : {16LL, 1024LL}) {
            if (mb == 1024 && skip1g) continue;
            MakeArchive(archive, mb << 20);
            ResetOutputs(root);
            const auto r = RunChild(self, "--child-extract", archive.string(), (root / "out").string());
            std::printf("peak_rss_mb_%s: %.1f\n", mb == 16 ? "16mb" : "1gb", r.peakRssMb);
            std::fflush(stdout);
            fs::remove_all(root, ec);
        }

        MeasureWine(wineBuild, root, wineSizeMb);
        fs::remove_all(root, ec);
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove_all(root, ec);
        std::fprintf(stderr, "bench: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
