// zd_driver: drives the windows of other programs for the end-to-end tests.
//
// One process serves a whole test over a line protocol on stdin/stdout
// (starting a Windows program under Wine costs time). A request is one line
// of fields separated by TAB; a reply is one line "OK" or "ERR", each
// followed by TAB-separated fields. List replies are "OK<TAB>n" followed by
// n lines of fields. Inside fields, backslash, TAB, CR and LF are written
// as \\, \t, \r and \n. Window handles travel as hexadecimal numbers. Text
// is UTF-8 both ways; the driver reads and writes windows in UTF-16.
//
// Commands (see tests/e2e/harness.py for the client):
//   ping                                  -> OK
//   find     caption                      -> OK hwnd (0: none; visible first)
//            (captions are read without messages: busy windows are found too)
//   wait     caption timeout_ms [visible] -> OK hwnd | ERR timeout
//   item     hwnd id                      -> OK hwnd of the descendant with that control id (0: none)
//   text     hwnd                         -> OK text (WM_GETTEXT; 5 s at most)
//   settext  hwnd text                    -> OK (WM_SETTEXT)
//   click    hwnd                         -> OK (BM_CLICK, posted: modal loops do not block us)
//   state    hwnd                         -> OK exists visible enabled
//   check    hwnd                         -> OK state (BM_GETCHECK)
//   post     hwnd msg wparam lparam       -> OK (PostMessage, numbers in decimal or 0x-hex)
//   message  timeout_ms [pid]             -> OK hwnd title text icon buttons | ERR timeout
//   answer   hwnd button_id               -> OK (WM_COMMAND to the message box)
//   windows  [all]                        -> list: hwnd pid visible enabled owner class caption
//   children hwnd                         -> list: hwnd id class visible enabled text
//   procs                                 -> list: pid image
//   start    exe args cwd                 -> OK pid
//   exitcode pid timeout_ms               -> OK code | ERR running
//   terminate pid                         -> OK
//   rect     hwnd                         -> OK left top right bottom (screen)
//   owner    hwnd                         -> OK hwnd of the owner (0: none)
//   focus                                 -> OK hwnd of the foreground window
//   gui      hwnd                         -> OK active focus foreground (of the window's thread)
//   quit                                  -> OK, then the driver ends
#include <windows.h>
#include <tlhelp32.h>

#include "platform/win32/win32_scoped.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

Fields Split(const std::string& line) {
    Fields fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            char n = line[++i];
            fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

void Reply(const Fields& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        line += i ? Escape(fields[i]) : fields[i];
    }
    line += '\n';
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

void ReplyList(const std::vector<Fields>& rows) {
    Reply({"OK", std::to_string(rows.size())});
    for (const Fields& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) line += '\t';
            line += Escape(row[i]);
        }
        line += '\n';
        fwrite(line.data(), 1, line.size(), stdout);
    }
    fflush(stdout);
}

std::string Hex(const void* p) {
    char buf[32];
    snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buf;
}

unsigned long long Number(const std::string& s) { return strtoull(s.c_str(), nullptr, 0); }
HWND Handle(const std::string& s) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(Number(s))); }

std::string TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 5000, &got)) {
        return {};
    }
    text.resize(wcslen(text.c_str()));
    return zd::Narrow(text);
}

// The caption as the system keeps it, without sending the window a message:
// a window whose thread is busy (waiting for a process) still answers.
std::string CaptionOf(HWND hwnd) {
    wchar_t buf[1024] = {};
    GetWindowTextW(hwnd, buf, 1024);
    return zd::Narrow(buf);
}

std::string ClassOf(HWND hwnd) {
    wchar_t buf[256] = {};
    GetClassNameW(hwnd, buf, 256);
    return zd::Narrow(buf);
}

DWORD PidOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// Window enumeration callbacks are stdcall on i686: a lambda has the
// default calling convention, so these are plain functions.
BOOL CALLBACK CollectWindow(HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

std::vector<HWND> TopLevel() {
    std::vector<HWND> all;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> all;
    EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

HWND Find(const std::string& caption, bool visible_only) {
    HWND hidden = nullptr;
    for (HWND h : TopLevel()) {
        if (CaptionOf(h) != caption) continue;
        if (IsWindowVisible(h)) return h;
        if (!hidden) hidden = h;
    }
    return visible_only ? nullptr : hidden;
}

// --- Message boxes -------------------------------------------------------

// The icon of a message box is a static control with SS_ICON. Its icon
// handle belongs to the other process, so it is recognised by its pixels:
// the control's screen area is compared with each standard icon drawn here
// at the opaque pixels of that icon's mask.
struct Pixels {
    int width = 0, height = 0;
    std::vector<DWORD> rgb;
};

Pixels Capture(HDC source, int x, int y, int w, int h) {
    Pixels out;
    out.width = w;
    out.height = h;
    zd::MemoryDC mem(source);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    zd::GdiObject<HBITMAP> bmp(CreateDIBSection(mem.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    zd::SelectedObject selected(mem.Get(), bmp.Get());
    BitBlt(mem.Get(), 0, 0, w, h, source, x, y, SRCCOPY);
    GdiFlush();
    const DWORD* p = static_cast<const DWORD*>(bits);
    out.rgb.assign(p, p + w * h);
    for (DWORD& v : out.rgb) v &= 0xFFFFFF;
    return out;
}

// Draws an icon over two backgrounds; pixels equal on both are opaque.
Pixels Render(HICON icon, int w, int h, std::vector<bool>* opaque) {
    zd::WindowDC screen(nullptr);
    zd::MemoryDC mem(screen.Get());
    zd::GdiObject<HBITMAP> bmp(CreateCompatibleBitmap(screen.Get(), w, h));
    Pixels on_black, on_white;
    {
        zd::SelectedObject selected(mem.Get(), bmp.Get());
        RECT r = {0, 0, w, h};
        FillRect(mem.Get(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DrawIconEx(mem.Get(), 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
        on_black = Capture(mem.Get(), 0, 0, w, h);
        FillRect(mem.Get(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawIconEx(mem.Get(), 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
        on_white = Capture(mem.Get(), 0, 0, w, h);
    }
    opaque->assign(w * h, false);
    for (int i = 0; i < w * h; ++i) (*opaque)[i] = on_black.rgb[i] == on_white.rgb[i];
    return on_black;
}

std::string IconName(HWND box) {
    HWND icon_ctl = nullptr;
    for (HWND h : Descendants(box)) {
        if (ClassOf(h) == "Static" && (GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            IsWindowVisible(h)) {
            icon_ctl = h;
            break;
        }
    }
    if (!icon_ctl) return "none";
    RECT rc;
    GetWindowRect(icon_ctl, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return "none";
    Pixels shown = Capture(zd::WindowDC(nullptr).Get(), rc.left, rc.top, w, h);

    static const struct { const char* name; LPCSTR id; } kIcons[] = {
        {"question", IDI_QUESTION}, {"information", IDI_ASTERISK},
        {"warning", IDI_EXCLAMATION}, {"error", IDI_HAND}};
    std::string best = "unknown";
    double best_score = 0.0;
    for (const auto& candidate : kIcons) {
        HICON icon = LoadIconA(nullptr, candidate.id);
        std::vector<bool> opaque;
        Pixels drawn = Render(icon, w, h, &opaque);
        int total = 0, same = 0;
        for (int i = 0; i < w * h; ++i) {
            if (!opaque[i]) continue;
            ++total;
            same += drawn.rgb[i] == shown.rgb[i];
        }
        const double score = total ? static_cast<double>(same) / total : 0.0;
        if (score > best_score) {
            best_score = score;
            best = candidate.name;
        }
    }
    return best_score >= 0.8 ? best : "unknown";
}

bool IsMessageBox(HWND h) {
    if (ClassOf(h) != "#32770" || !IsWindowVisible(h)) return false;
    HWND text = GetDlgItem(h, 0xFFFF);
    return text && ClassOf(text) == "Static";
}

// The text of a message box. Its thread is in the box's own loop and
// answers, but on a loaded machine the system may still count it as hung
// from the work before the box (no message looked at for a few seconds),
// and a send that gives up on hung windows would read nothing: wait for it.
std::string MessageTextOf(HWND box) {
    const HWND text = GetDlgItem(box, 0xFFFF);
    wchar_t buf[4096] = {};
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(text, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 15000, &got)) {
        return {};
    }
    return zd::Narrow(buf);
}

Fields DescribeMessageBox(HWND box) {
    std::string buttons;
    for (HWND h : Descendants(box)) {
        if (ClassOf(h) != "Button" || !IsWindowVisible(h)) continue;
        if (!buttons.empty()) buttons += ',';
        buttons += std::to_string(GetDlgCtrlID(h));
    }
    return {"OK", Hex(box), CaptionOf(box), MessageTextOf(box), IconName(box), buttons};
}

// --- Processes --------------------------------------------------------------

// The processes that the driver started or asked about, by pid; their
// handles keep the exit codes readable after the processes have ended.
std::map<DWORD, zd::OwnedHandle> g_processes;

std::string Start(const std::string& exe, const std::string& args, const std::string& cwd, DWORD* pid) {
    std::string cmd = "\"" + exe + "\"";
    if (!args.empty()) cmd += " " + args;
    // The program gets NUL as its standard handles, as when started from the
    // desktop: our stdout is the protocol, and the tools the program starts
    // (cmd.exe, taskkill) would otherwise write into it.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    zd::OwnedHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                    OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul.Get();
    PROCESS_INFORMATION pi = {};
    const std::wstring wideExe = zd::Wide(exe), wideCwd = zd::Wide(cwd);
    std::wstring wideCmd = zd::Wide(cmd);
    const BOOL ok = CreateProcessW(wideExe.c_str(), wideCmd.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                                   wideCwd.empty() ? nullptr : wideCwd.c_str(), &si, &pi);
    const DWORD error = GetLastError();
    nul.Reset();
    if (!ok) return "CreateProcess failed: " + std::to_string(error);
    zd::OwnedHandle thread(pi.hThread);
    g_processes[pi.dwProcessId] = zd::OwnedHandle(pi.hProcess);
    *pid = pi.dwProcessId;
    return {};
}

HANDLE ProcessHandle(DWORD pid) {
    auto it = g_processes.find(pid);
    if (it != g_processes.end()) return it->second.Get();
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
    if (h) g_processes[pid] = zd::OwnedHandle(h);
    return h;
}

// --- The commands -----------------------------------------------------------
// Each handler gets the request's fields (the command's name first, then at
// least as many arguments as its table row asks for) and sends one reply.

// The first window for which found() answers one within timeout_ms.
template <typename Found>
std::optional<HWND> WaitFor(const std::string& timeout_ms, Found found) {
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(Number(timeout_ms));
    for (;;) {
        if (HWND h = found()) return h;
        if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return std::nullopt;
        Sleep(50);
    }
}

void CmdFind(const Fields& f) { Reply({"OK", Hex(Find(f[1], false))}); }

void CmdWait(const Fields& f) {
    const bool visible = f.size() < 4 || f[3] != "0";
    if (auto h = WaitFor(f[2], [&] { return Find(f[1], visible); })) {
        Reply({"OK", Hex(*h)});
    } else {
        Reply({"ERR", "timeout waiting for window \"" + f[1] + "\""});
    }
}

void CmdItem(const Fields& f) {
    HWND found = nullptr;
    const int id = static_cast<int>(Number(f[2]));
    for (HWND h : Descendants(Handle(f[1]))) {
        if (GetDlgCtrlID(h) == id) {
            found = h;
            break;
        }
    }
    Reply({"OK", Hex(found)});
}

void CmdText(const Fields& f) {
    HWND h = Handle(f[1]);
    if (!IsWindow(h)) return Reply({"ERR", "no such window"});
    Reply({"OK", TextOf(h)});
}

void CmdSetText(const Fields& f) {
    DWORD_PTR r = 0;
    const std::wstring text = zd::Wide(f[2]);
    if (!SendMessageTimeoutW(Handle(f[1]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_ABORTIFHUNG, 5000, &r)) {
        return Reply({"ERR", "WM_SETTEXT failed"});
    }
    Reply({"OK"});
}

void CmdClick(const Fields& f) {
    if (!PostMessageA(Handle(f[1]), BM_CLICK, 0, 0)) return Reply({"ERR", "PostMessage failed"});
    Reply({"OK"});
}

void CmdState(const Fields& f) {
    HWND h = Handle(f[1]);
    const bool exists = IsWindow(h);
    Reply({"OK", exists ? "1" : "0", exists && IsWindowVisible(h) ? "1" : "0",
           exists && IsWindowEnabled(h) ? "1" : "0"});
}

void CmdCheck(const Fields& f) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutA(Handle(f[1]), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &r)) {
        return Reply({"ERR", "BM_GETCHECK failed"});
    }
    Reply({"OK", std::to_string(r)});
}

void CmdPost(const Fields& f) {
    if (!PostMessageW(Handle(f[1]), static_cast<UINT>(Number(f[2])), static_cast<WPARAM>(Number(f[3])),
                      static_cast<LPARAM>(Number(f[4])))) {
        return Reply({"ERR", "PostMessage failed"});
    }
    Reply({"OK"});
}

void CmdMessage(const Fields& f) {
    const DWORD pid = f.size() > 2 ? static_cast<DWORD>(Number(f[2])) : 0;
    auto box = WaitFor(f[1], [&]() -> HWND {
        for (HWND h : TopLevel()) {
            if (IsMessageBox(h) && (!pid || PidOf(h) == pid)) return h;
        }
        return nullptr;
    });
    if (!box) return Reply({"ERR", "timeout waiting for a message box"});
    Sleep(150);  // let it paint before its icon is read
    Reply(DescribeMessageBox(*box));
}

void CmdAnswer(const Fields& f) {
    HWND box = Handle(f[1]);
    const int id = static_cast<int>(Number(f[2]));
    HWND button = GetDlgItem(box, id);
    if (!button) return Reply({"ERR", "the message box has no button " + f[2]});
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    Reply({"OK"});
}

void CmdWindows(const Fields& f) {
    const bool all = f.size() > 1 && f[1] == "all";
    std::vector<Fields> rows;
    for (HWND h : TopLevel()) {
        if (!all && !IsWindowVisible(h)) continue;
        rows.push_back({Hex(h), std::to_string(PidOf(h)), IsWindowVisible(h) ? "1" : "0",
                        IsWindowEnabled(h) ? "1" : "0", Hex(GetWindow(h, GW_OWNER)), ClassOf(h), CaptionOf(h)});
    }
    ReplyList(rows);
}

void CmdChildren(const Fields& f) {
    std::vector<Fields> rows;
    for (HWND h : Descendants(Handle(f[1]))) {
        rows.push_back({Hex(h), std::to_string(GetDlgCtrlID(h)), ClassOf(h), IsWindowVisible(h) ? "1" : "0",
                        IsWindowEnabled(h) ? "1" : "0", TextOf(h)});
    }
    ReplyList(rows);
}

void CmdProcs(const Fields&) {
    zd::OwnedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return Reply({"ERR", "CreateToolhelp32Snapshot failed"});
    std::vector<Fields> rows;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32FirstW(snap.Get(), &pe); ok; ok = Process32NextW(snap.Get(), &pe)) {
        rows.push_back({std::to_string(pe.th32ProcessID), zd::Narrow(pe.szExeFile)});
    }
    ReplyList(rows);
}

void CmdStart(const Fields& f) {
    DWORD pid = 0;
    std::string error = Start(f[1], f.size() > 2 ? f[2] : "", f.size() > 3 ? f[3] : "", &pid);
    if (!error.empty()) return Reply({"ERR", error});
    Reply({"OK", std::to_string(pid)});
}

void CmdExitCode(const Fields& f) {
    HANDLE h = ProcessHandle(static_cast<DWORD>(Number(f[1])));
    if (!h) return Reply({"ERR", "no such process"});
    if (WaitForSingleObject(h, static_cast<DWORD>(Number(f[2]))) != WAIT_OBJECT_0) {
        return Reply({"ERR", "running"});
    }
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    Reply({"OK", std::to_string(code)});
}

void CmdTerminate(const Fields& f) {
    HANDLE h = ProcessHandle(static_cast<DWORD>(Number(f[1])));
    if (!h || !TerminateProcess(h, 1)) return Reply({"ERR", "cannot end the process"});
    WaitForSingleObject(h, 5000);
    Reply({"OK"});
}

void CmdRect(const Fields& f) {
    RECT r = {};
    if (!GetWindowRect(Handle(f[1]), &r)) return Reply({"ERR", "no such window"});
    Reply({"OK", std::to_string(r.left), std::to_string(r.top), std::to_string(r.right),
           std::to_string(r.bottom)});
}

void CmdOwner(const Fields& f) { Reply({"OK", Hex(GetWindow(Handle(f[1]), GW_OWNER))}); }

void CmdFocus(const Fields&) { Reply({"OK", Hex(GetForegroundWindow())}); }

// The active window and the focus of a window's thread, and the foreground
// window.
void CmdGui(const Fields& f) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(Handle(f[1]), nullptr);
    if (!thread || !GetGUIThreadInfo(thread, &info)) return Reply({"ERR", "no such window"});
    Reply({"OK", Hex(info.hwndActive), Hex(info.hwndFocus), Hex(GetForegroundWindow())});
}

void CmdPing(const Fields&) { Reply({"OK"}); }

struct Command {
    const char* name;
    size_t arguments;  // at least this many
    void (*run)(const Fields&);
};

const Command kCommands[] = {
    {"ping", 0, CmdPing},           {"find", 1, CmdFind},           {"wait", 2, CmdWait},
    {"item", 2, CmdItem},           {"text", 1, CmdText},           {"settext", 2, CmdSetText},
    {"click", 1, CmdClick},         {"state", 1, CmdState},         {"check", 1, CmdCheck},
    {"post", 4, CmdPost},           {"message", 1, CmdMessage},     {"answer", 2, CmdAnswer},
    {"windows", 0, CmdWindows},     {"children", 1, CmdChildren},   {"procs", 0, CmdProcs},
    {"start", 1, CmdStart},         {"exitcode", 2, CmdExitCode},   {"terminate", 1, CmdTerminate},
    {"rect", 1, CmdRect},           {"owner", 1, CmdOwner},         {"focus", 0, CmdFocus},
    {"gui", 1, CmdGui},
};

// --- The loop ---------------------------------------------------------------

// Serves one request; false after "quit".
bool Serve(const Fields& f) {
    const std::string& name = f[0];
    if (name == "quit") {
        Reply({"OK"});
        return false;
    }
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        if (f.size() < command.arguments + 1) {
            Reply({"ERR", "usage: " + name + " needs " + std::to_string(command.arguments) + " argument(s)"});
        } else {
            command.run(f);
        }
        return true;
    }
    Reply({"ERR", "unknown command " + name});
    return true;
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    Reply({"OK", "zd_driver ready"});
    char buf[1 << 16];
    while (fgets(buf, sizeof buf, stdin)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        if (!Serve(Split(line))) break;
    }
    g_processes.clear();
    return 0;
}
