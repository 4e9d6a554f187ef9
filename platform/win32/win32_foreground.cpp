#include "platform/win32/win32_foreground.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "platform/win32/win32_scoped.h"

namespace zd {
namespace {

constexpr DWORD kConsoleHostWaitMs = 3000;
constexpr ULONGLONG kSettleLimitMs = 1500;
constexpr ULONGLONG kSettledMs = 400;
constexpr DWORD kSettlePollMs = 50;

constexpr ULONGLONG kWatchMs = 10000;
constexpr UINT kWatchPollMs = 100;

// After a restore: the processes whose windows count as nobody's, and until
// when the message box is kept in front while nobody else takes it.
std::vector<DWORD> g_watchEnded;
ULONGLONG g_watchUntil = 0;

// Sleeps, answering the messages that others send to this thread's windows.
void AnswerSentMessagesFor(DWORD ms) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE) !=
            WAIT_OBJECT_0) {
            return;
        }
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

struct ConsoleHost {
    DWORD id;
    OwnedHandle process;
};

// The console hosts of the ended program (a console program that was
// given a console of its own starts its host itself).
std::vector<ConsoleHost> ConsoleHostsOf(DWORD endedProcessId) {
    std::vector<ConsoleHost> hosts;
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return hosts;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"conhost.exe") != 0) continue;
        if (entry.th32ParentProcessID != endedProcessId) continue;
        if (OwnedHandle h(OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)); h) {
            hosts.push_back({entry.th32ProcessID, std::move(h)});
        }
    }
    return hosts;
}

void WaitForConsoleHosts(const std::vector<ConsoleHost>& hosts) {
    const ULONGLONG deadline = GetTickCount64() + kConsoleHostWaitMs;
    for (const ConsoleHost& owned : hosts) {
        HANDLE host = owned.process.Get();
        for (;;) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) break;
            const DWORD r =
                MsgWaitForMultipleObjects(1, &host, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
            if (r != WAIT_OBJECT_0 + 1) break;  // ended, the time is up, or the wait failed
            MSG msg;  // answers the sent messages only; posted input stays queued
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

enum class FrontOwner { ThisProgram, Nobody, AnotherProgram };

// Who has the activation. The desktop, the shell's windows, a window
// nobody can see and the ended program's own (its console's) are nobody's:
// the system left the activation there when the started program's window
// went, and no user works in a window that is not shown.
FrontOwner WhoIsInFront(const std::vector<DWORD>& endedProcesses) {
    const HWND foreground = GetForegroundWindow();
    if (!foreground || foreground == GetDesktopWindow() || foreground == GetShellWindow()) return FrontOwner::Nobody;
    if (!IsWindowVisible(foreground)) return FrontOwner::Nobody;
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    if (process == GetCurrentProcessId()) return FrontOwner::ThisProgram;
    if (std::find(endedProcesses.begin(), endedProcesses.end(), process) != endedProcesses.end()) {
        return FrontOwner::Nobody;
    }
    wchar_t name[32] = {};
    GetClassNameW(foreground, name, 32);
    if (lstrcmpW(name, L"Shell_TrayWnd") == 0 || lstrcmpW(name, L"Progman") == 0 || lstrcmpW(name, L"#32769") == 0) {
        return FrontOwner::Nobody;
    }
    return FrontOwner::AnotherProgram;
}

// The window that should be in front: the thread's top visible window, or
// the modal popup it is disabled under.
HWND ThreadFrontWindow() {
    const DWORD thread = GetCurrentThreadId();
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == thread) {
            const HWND popup = GetLastActivePopup(w);
            return popup && IsWindowVisible(popup) ? popup : w;
        }
    }
    return nullptr;
}

}  // namespace

bool ThisProgramIsInFront() {
    const HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    return foreground && GetWindowThreadProcessId(foreground, &process) && process == GetCurrentProcessId();
}

bool AnotherProgramIsInFront() { return WhoIsInFront({}) == FrontOwner::AnotherProgram; }

bool NoOtherProgramIsInFront(const ForegroundHandOff& handOff) {
    // The console window of a shown program that ended just before (the
    // service's create command before its describe command) can still be
    // there, or have left the activation to nobody: neither is the user's.
    std::vector<DWORD> ended;
    if (const auto endedProcessId = handOff.PendingRestore()) {
        ended.push_back(*endedProcessId);
        for (const ConsoleHost& host : ConsoleHostsOf(*endedProcessId)) ended.push_back(host.id);
    }
    return WhoIsInFront(ended) != FrontOwner::AnotherProgram;
}

void RestoreForegroundBeforeMessage(ForegroundHandOff& handOff) {
    g_watchUntil = 0;
    const auto endedProcessId = handOff.TakeRestore();
    if (!endedProcessId) return;
    std::vector<DWORD> ended{*endedProcessId};
    const std::vector<ConsoleHost> hosts = ConsoleHostsOf(*endedProcessId);
    for (const ConsoleHost& host : hosts) ended.push_back(host.id);
    const FrontOwner owner = WhoIsInFront(ended);
    if (owner == FrontOwner::AnotherProgram) return;  // the user's choice
    // The ended program's console window can still go after the box is
    // shown, and on a loaded machine it does: the box is kept in front
    // while it is up, for a while, as long as nobody else takes it.
    g_watchEnded = ended;
    g_watchUntil = GetTickCount64() + kWatchMs;
    if (owner == FrontOwner::ThisProgram) return;
    WaitForConsoleHosts(hosts);

    const HWND target = ThreadFrontWindow();
    if (!target) return;
    // The activation can still move on after the console window has gone
    // (the window system settles it asynchronously): keep the window in
    // front until it has stayed there for a moment.
    const ULONGLONG deadline = GetTickCount64() + kSettleLimitMs;
    ULONGLONG since = 0;
    while (GetTickCount64() < deadline) {
        const HWND foreground = GetForegroundWindow();
        if (foreground == target) {
            if (since == 0) since = GetTickCount64();
            if (GetTickCount64() - since >= kSettledMs) break;
        } else {
            const FrontOwner owner = WhoIsInFront(ended);
            if (owner == FrontOwner::AnotherProgram) break;  // the user has gone to another program
            since = 0;
            SetForegroundWindow(target);
        }
        AnswerSentMessagesFor(kSettlePollMs);
    }
}

namespace {

void CALLBACK KeepInFront(HWND, UINT, UINT_PTR timer, DWORD) {
    if (GetTickCount64() >= g_watchUntil) {
        KillTimer(nullptr, timer);
        return;
    }
    switch (WhoIsInFront(g_watchEnded)) {
        case FrontOwner::ThisProgram: return;
        case FrontOwner::AnotherProgram: g_watchUntil = 0; return;  // the user's choice; the timer goes next time
        case FrontOwner::Nobody: break;
    }
    if (const HWND target = ThreadFrontWindow()) SetForegroundWindow(target);
}

}  // namespace

ForegroundWatch::ForegroundWatch() {
    if (g_watchUntil != 0) timer_ = SetTimer(nullptr, 0, kWatchPollMs, KeepInFront);
}

ForegroundWatch::~ForegroundWatch() {
    if (timer_ != 0) KillTimer(nullptr, timer_);
    g_watchUntil = 0;
}

}  // namespace zd
