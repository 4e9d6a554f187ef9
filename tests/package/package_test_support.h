// A setup source folder with an archive, a destination folder and the fakes
// of the other ports, over the real file system of the platform.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "package/archive_writer.h"
#include "package/extract.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"

namespace zd::test {

class PackageEnv {
public:
    PackageEnv();

    std::string ArchivePath() const { return area.Path("dist\\files\\diDA.GZ"); }
    std::string Dest() const { return area.Path("dest"); }
    std::string DestFile(const std::string& name) const { return Dest() + "\\" + name; }
    // Makes the folder "outside" the destination that links point to.
    std::string MakeOutside() {
        area.MakeFolder(area.Path("outside"));
        return area.Path("outside");
    }

    void WriteArchive(const std::vector<ArchiveMember>& members);
    void WriteArchiveBytes(const std::string& bytes) { area.WriteFile(ArchivePath(), bytes); }
    void Extract(std::int16_t code) { ExtractFileSet(ports, code, Dest()); }

    // Every file under the area (relative path -> content, "+ro" marks
    // read-only), to show that a failed extraction changed nothing.
    std::map<std::string, std::string> Snapshot();

    TempArea area;
    FakeUi ui;
    FakeProcesses processes;
    FakeShell shell;
    FakeSystemInfo system;
    FakeClock clock;
    Ports ports;
};

ArchiveMember Member(const std::string& name, std::size_t size, std::int32_t chunkSize);
// Deterministic bytes that differ between members and positions.
std::string Content(const std::string& seed, std::size_t size);

// Rewrites directory record k of an archive in memory (for damaged and
// hostile archives the writer refuses to make).
void PatchRecord(std::string& archive, int k, const std::function<void(EntryRecord&)>& change);

}  // namespace zd::test
