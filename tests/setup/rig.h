// The ports for the install and completion tests: a temp area with the
// platform's real file system (logged), the fake shell over it, fake
// processes, system information, user interface and a virtual clock. The
// setup source folder holds a package archive built by the archive writer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/archive_writer.h"
#include "platform/ports.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"
#include "tests/fakes/logging_filesystem.h"

namespace zd::test {

struct SetupRig {
    EventLog log;
    TempArea area;
    LoggingFileSystem fs{area.Fs(), log};
    std::string desktop = area.Path("Public\\Desktop");
    std::string startMenu = area.Path("ProgramData\\Start Menu");
    std::string startUp = area.Path("ProgramData\\Start Menu\\Programs\\StartUp");
    FakeShell shell{fs,
                    {{"AllUsersDesktop", desktop}, {"AllUsersStartMenu", startMenu}, {"AllUsersStartup", startUp}},
                    &log};
    FakeUi ui{&log};
    FakeProcesses processes{&log};
    FakeSystemInfo system;
    FakeClock clock{0, &log};
    Ports ports{fs, shell, processes, system, ui, clock};

    std::string source = area.Path("dist");
    std::string archive = source + "\\files\\diDA.GZ";
    std::string installRoot = area.Path("Program Files");
    std::string productFolder = installRoot + "\\Zedozivu";

    SetupRig() {
#ifdef _WIN32
        // The x86 folder lies at the root of the system drive: keep it on
        // a drive that does not exist, off the machine's real C: drive.
        system.systemDirectory = "Q:\\WINDOWS\\system32";
#else
        // Natively the drive maps into the temp area.
        system.systemDirectory = "C:\\WINDOWS\\system32";
#endif
        system.sourceFolder = source;
        area.MakeFolder(source + "\\files");
        area.MakeFolder(desktop);
        area.MakeFolder(startUp);
        area.MakeFolder(installRoot);
    }

    void WriteArchive() { WriteDemoLikeArchive(area.Fs(), archive); }

    std::vector<std::string> Entries(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : log) {
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        }
        return out;
    }
};

// Whether `expected` appears in `log` in this order (other entries may stand
// between).
inline testing::AssertionResult InOrder(const EventLog& log, const std::vector<std::string>& expected) {
    auto at = log.begin();
    for (const auto& e : expected) {
        at = std::find(at, log.end(), e);
        if (at == log.end()) {
            std::string dump;
            for (const auto& l : log) dump += "  " + l + "\n";
            return testing::AssertionFailure() << "\"" << e << "\" missing or out of order in:\n" << dump;
        }
        ++at;
    }
    return testing::AssertionSuccess();
}

}  // namespace zd::test
