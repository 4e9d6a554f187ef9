/*
 * Turns one fuzzing input into a package archive on disk, checks it, extracts it and then inspects
 * the folders around the destination. All inputs share one Scratch area, so each run first deletes
 * what the last one left in box. The result of CheckArchive is kept and held against the outcome
 * of the extraction, and any disagreement, foreign exception or stray entry ends in Finding, which
 * aborts so that the fuzzer records the input.
 */
#include "tests/fuzz/fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "package/archive_check.h"
#include "package/extract.h"
#include "platform/error.h"
#include "platform/quiet_ports.h"
#include "tests/fakes/temp_area.h"

namespace zd::fuzz {
namespace {

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// <area>\box holds dist\files\diDA.GZ and dest; an escape of one or two
// levels would show in box or in the area itself.
struct Scratch {
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    test::TempArea area;
    std::string box = area.Path("box");
    std::string dist = box + "\\dist";
    std::string dest = box + "\\dest";
};

Scratch& TheScratch() {
    static Scratch* s = new Scratch();  // lives for the process
    return *s;
}

// List returns sorted names with a backslash after folders, so names must be given in that same
// form and order.
void ExpectOnly(test::TempArea& area, const std::string& folder, const std::vector<std::string>& names) {
    const auto found = area.List(folder);
    if (found != names) {
        std::string list;
        for (const auto& n : found) list += " '" + n + "'";
        Finding("unexpected entries in " + folder + ":" + list);
    }
}

}  // namespace

void RunExtractionInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    Scratch& s = TheScratch();
    FileSystem& fs = s.area.Fs();
    // Leftovers of the previous input would otherwise look like escapes or change how this
    // extraction goes.
    if (fs.FolderExists(s.box)) fs.DeleteFolder(s.box, true);
    s.area.MakeFolder(s.dist + "\\files");
    const std::uint8_t mode = data[0];
    const bool destMissing = (mode & 4) != 0;
    if (!destMissing) {
        s.area.MakeFolder(s.dest);
        // Looked at only when the destination exists, so mode 12 (8 + 4) behaves like mode 4.
        if (mode & 8) {
            s.area.WriteFile(s.dest + "\\00B.qvm", "old");
            s.area.SetReadOnly(s.dest + "\\00B.qvm");
            s.area.WriteFile(s.dest + "\\Zedozivu +.exe", "old main program");
        }
    }
    // An input of one byte is valid and gives an empty archive file.
    s.area.WriteFile(s.dist + "\\files\\diDA.GZ", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    static constexpr std::int16_t kCodes[] = {5327, 7492, 3815, 0};

    const std::string archive = s.dist + "\\files\\diDA.GZ";
    const std::int16_t code = kCodes[mode & 3];
    const bool everyMember = (mode & 16) != 0;
    QuietPorts quiet(fs);
    std::vector<std::string> findings;
    try {
        // Problems with the archive are expected back as a list, so even a zd::Error thrown here
        // is a finding.
        findings = CheckArchive(fs, archive);
    } catch (const std::exception& e) {
        Finding(std::string("the check threw: ") + e.what());
    }
    try {
        if (everyMember) {
            ExtractEveryMember(quiet.ports, archive, s.dest);
        } else {
            ExtractPackage(quiet.ports, archive, code, s.dest);
        }
    } catch (const Error& e) {
        // A refused archive is an expected outcome, unless the check found
        // nothing that an install of a known set into an existing folder
        // would meet.
        if (findings.empty() && !everyMember && code != 0 && !destMissing) {
            Finding(std::string("the check passed an archive whose extraction failed: ") + e.what());
        }
    } catch (const std::exception& e) {
        Finding(std::string("exception other than zd::Error: ") + e.what());
    }

    // Reached after a refused archive as well as a successful one, because neither may leave
    // anything outside the destination.
    ExpectOnly(s.area, s.area.Folder(), {"box\\"});
    // A destination that was missing at the start must still be missing, whichever way the
    // extraction ended.
    ExpectOnly(s.area, s.box, destMissing ? std::vector<std::string>{"dist\\"} : std::vector<std::string>{"dest\\", "dist\\"});
    ExpectOnly(s.area, s.dist, {"files\\"});
    ExpectOnly(s.area, s.dist + "\\files", {"diDA.GZ"});
    if (!destMissing) {
        // Files may be left here under any name, but a folder means that a member's name was taken
        // as a path.
        for (const auto& name : s.area.List(s.dest)) {
            if (!name.empty() && name.back() == '\\') Finding("a folder appeared in the destination: " + name);
        }
    }
}

}  // namespace zd::fuzz
