// zd_bench_copy ARCHIVE FOLDER: the plain copy the benchmark sets beside
// zdpack.exe extract --all under Wine. Writes every member of the archive
// into FOLDER under its stored name with its size, through the Win32
// adapter: one open per file and 64 KB writes of bytes read from the
// archive's data area in order (no unscrambling).
#include <cstdio>
#include <vector>

#include "package/extract.h"
#include "platform/error.h"
#include "platform/win32/win32_filesystem.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zd_bench_copy ARCHIVE FOLDER\n");
        return 2;
    }
    try {
        zd::Win32FileSystem fs;
        const std::string archive = argv[1], folder = argv[2];
        const auto dir = zd::ReadArchiveDirectory(fs, archive);
        auto in = fs.OpenRead(archive);
        std::vector<char> buffer(1 << 16);
        for (const auto& e : dir.entries) {
            const std::string target = folder + "\\" + e.name;
            if (fs.FileExists(target)) fs.DeleteFile(target, true);
            auto out = fs.OpenAppend(target);
            if (!out) throw zd::Error("Cannot open '" + target + "'");
            std::int64_t left = e.size;
            while (left > 0) {
                const std::size_t n = left < static_cast<std::int64_t>(buffer.size()) ? static_cast<std::size_t>(left)
                                                                                       : buffer.size();
                if (in->Read(buffer.data(), n) != n) throw zd::Error("The archive ended early");
                if (!out->Write(buffer.data(), n)) throw zd::Error("Cannot write '" + target + "'");
                left -= static_cast<std::int64_t>(n);
            }
            out->Close();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zd_bench_copy: %s\n", e.what());
        return 1;
    }
    return 0;
}
