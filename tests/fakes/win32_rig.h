#pragma once
// The world of the Windows tests that run real commands: the machine's own
// processes and system information, a temporary area as the file system,
// and fakes for the shell, the user interface and the clock.

#include "platform/ports.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_system.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_area.h"

namespace zd::test {

struct Win32Rig {
    TempArea area;
    FakeShell shell{{}};
    FakeUi ui;
    ForegroundHandOff foreground;
    Win32Processes processes{foreground};
    Win32SystemInfo system;
    FakeClock clock;
    Ports ports{area.Fs(), shell, processes, system, ui, clock};
};

}  // namespace zd::test
