#include "platform/win32/win32_foreground.h"

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "platform/win32/win32_scoped.h"

namespace zd {
namespace {

constexpr DWORD kConsoleHostWaitMs = 3000;
constexpr ULONGLONG kSettleLimitMs = 1500;
constexpr ULONGLONG kSettledMs = 400;
constexpr DWORD kSettlePollMs = 50;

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
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// The console hosts of the ended program (a console program that was
// given a console of its own starts its host itself).
std::vector<OwnedHandle> ConsoleHostsOf(DWORD endedProcessId) {
    std::vector<OwnedHandle> hosts;
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return hosts;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        if (lstrcmpiA(entry.szExeFile, "conhost.exe") != 0) continue;
        if (entry.th32ParentProcessID != endedProcessId) continue;
        if (OwnedHandle h(OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)); h) hosts.push_back(std::move(h));
    }
    return hosts;
}

void WaitForConsoleHosts(DWORD endedProcessId) {
    const ULONGLONG deadline = GetTickCount64() + kConsoleHostWaitMs;
    for (const OwnedHandle& owned : ConsoleHostsOf(endedProcessId)) {
        HANDLE host = owned.Get();
        for (;;) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) break;
            const DWORD r =
                MsgWaitForMultipleObjects(1, &host, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
            if (r != WAIT_OBJECT_0 + 1) break;  // ended, the time is up, or the wait failed
            MSG msg;  // answers the sent messages only; posted input stays queued
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

}  // namespace

void BringThreadWindowToFront(std::uint32_t endedProcessId) {
    WaitForConsoleHosts(endedProcessId);
    const DWORD thread = GetCurrentThreadId();
    HWND top = nullptr;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == thread) {
            top = w;
            break;
        }
    }
    if (!top) return;
    // A window disabled under a modal popup hands over to that popup.
    const HWND popup = GetLastActivePopup(top);
    const HWND target = popup && IsWindowVisible(popup) ? popup : top;
    if (GetForegroundWindow() == target) return;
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
            // Another program that the user brought forward keeps it.
            if (foreground && GetWindowThreadProcessId(foreground, nullptr) != thread && since != 0) break;
            since = 0;
            SetForegroundWindow(target);
        }
        AnswerSentMessagesFor(kSettlePollMs);
    }
}

}  // namespace zd
