// A machine for the job procedures' tests: the real file system of a fresh
// TempArea behind a fault-injecting decorator, the shell's all-users folders
// inside the area, and the fakes of the other ports, all writing into one
// event log.
#pragma once

#include <string>

#include "platform/ports.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/faulty_filesystem.h"
#include "tests/fakes/temp_area.h"

#ifdef _WIN32
#include <process.h>
#define ZD_TEST_PID _getpid()
#else
#include <unistd.h>
#define ZD_TEST_PID getpid()
#endif

namespace zd::test {

struct JobWorld {
    JobWorld()
        : fs(area.Fs(), &log),
          shell(fs,
                {{"AllUsersDesktop", area.Path("Desktop")},
                 {"AllUsersStartMenu", area.Path("StartMenu")},
                 {"AllUsersStartup", area.Path("StartUp")}},
                &log),
          processes(&log),
          ui(&log),
          ports{fs, shell, processes, system, ui, clock} {
        // The system drive is the drive of the area (under Wine a real
        // drive, so the names that land at its root are made unique).
        system.systemDirectory = area.Folder().substr(0, 2) + "\\WINDOWS\\system32";
        system.userName = "zdtest" + std::to_string(ZD_TEST_PID);
        system.localAppData = UserFolder() + "\\AppData\\Local";
        system.sourceFolder = area.Path("dist");
        area.MakeFolder(area.Path("Desktop"));
        area.MakeFolder(area.Path("StartMenu\\Programs"));
        area.MakeFolder(area.Path("StartUp"));
        RemoveOutside();
    }
    ~JobWorld() { RemoveOutside(); }

    std::string Drive() const { return area.Folder().substr(0, 2); }
    std::string X86() const { return Drive() + "\\x86"; }
    std::string UserFolder() const { return Drive() + "\\Users\\" + system.userName; }
    std::string VirtualStore() const {
        return UserFolder() + "\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu";
    }
    std::string Root() const { return area.Path("Apps"); }
    std::string Product() const { return Root() + "\\Zedozivu"; }
    std::string Desktop() const { return area.Path("Desktop"); }
    std::string StartMenu() const { return area.Path("StartMenu"); }
    std::string ProductMenu() const { return area.Path("StartMenu\\Programs\\Zedozivu"); }
    std::string StartUp() const { return area.Path("StartUp"); }

    bool File(const std::string& path) { return area.Fs().FileExists(path); }
    bool Folder(const std::string& path) { return area.Fs().FolderExists(path); }
    void Write(const std::string& path, const std::string& content = "x") {
        const auto cut = path.rfind('\\');
        area.MakeFolder(path.substr(0, cut));
        area.WriteFile(path, content);
    }
    void WriteReadOnly(const std::string& path) {
        Write(path);
        area.SetReadOnly(path);
    }

    // The x86 folder and the user's folder stand outside the area.
    void RemoveOutside() {
        for (const std::string& folder : {X86(), UserFolder()}) {
            if (area.Fs().IsLink(folder)) area.RemoveLink(folder);
            if (area.Fs().FolderExists(folder)) area.Fs().DeleteFolder(folder, true);
        }
    }

    EventLog log;
    TempArea area;
    FaultyFileSystem fs;
    FakeShell shell;
    FakeProcesses processes;
    FakeSystemInfo system;
    FakeUi ui;
    FakeClock clock;
    Ports ports;
};

}  // namespace zd::test
