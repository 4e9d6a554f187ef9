// zd_probe: a small window for the driver's and the harness's own tests.
// Caption "zd probe window"; controls by id:
//   101 static "ready" (shows the last answer), 102 edit, 103 check box,
//   104 "&Ask" (Yes/No question), 105 "&Warn", 106 "&Info", 107 "&Stop"
//   (OK boxes with those icons), 108 "&Modal" (a modal window "zd probe
//   modal" over this one; its close box returns here).
// A second copy ends at once with exit code 3. The close box ends it.
#include <windows.h>

namespace {

HINSTANCE g_instance;
HWND g_main;

LRESULT CALLBACK ModalProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) {
        EnableWindow(g_main, TRUE);
        DestroyWindow(hwnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostMessageA(g_main, WM_APP, 0, 0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void RunModal(HWND owner) {
    // The owner is disabled before the modal window shows, so that whoever
    // sees the modal window finds its owner disabled.
    EnableWindow(owner, FALSE);
    HWND modal = CreateWindowA("ZdProbeModal", "zd probe modal", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                               200, 200, 300, 150, owner, nullptr, g_instance, nullptr);
    MSG m;
    while (IsWindow(modal) && GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            HWND label = GetDlgItem(hwnd, 101);
            if (id == 104) {
                int r = MessageBoxA(hwnd, "Do you want to go on?", "zd probe question", MB_YESNO | MB_ICONQUESTION);
                SetWindowTextA(label, r == IDYES ? "yes" : "no");
            } else if (id >= 105 && id <= 107) {
                const UINT icon = id == 105 ? MB_ICONEXCLAMATION : id == 106 ? MB_ICONINFORMATION : MB_ICONHAND;
                MessageBoxA(hwnd, "Something to know.", "zd probe notice", MB_OK | icon);
                SetWindowTextA(label, "ok");
            } else if (id == 108) {
                RunModal(hwnd);
                SetWindowTextA(label, "back");
            }
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
    return CreateWindowA(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_instance, nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    g_instance = instance;
    CreateMutexA(nullptr, FALSE, "ZdProbeSingleInstance");
    if (GetLastError() == ERROR_ALREADY_EXISTS) return 3;

    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(RGB(255, 224, 192));
    wc.lpszClassName = "ZdProbe";
    RegisterClassA(&wc);
    wc.lpfnWndProc = ModalProc;
    wc.lpszClassName = "ZdProbeModal";
    RegisterClassA(&wc);

    g_main = CreateWindowA("ZdProbe", "zd probe window", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 100, 100, 420, 220,
                           nullptr, nullptr, instance, nullptr);
    Child(g_main, "STATIC", "ready", 0, 10, 10, 380, 20, 101);
    Child(g_main, "EDIT", "C:\\Program Files", WS_BORDER | ES_AUTOHSCROLL, 10, 40, 380, 22, 102);
    Child(g_main, "BUTTON", "&Agree", BS_AUTOCHECKBOX, 10, 70, 200, 22, 103);
    const char* captions[] = {"&Ask", "&Warn", "&Info", "&Stop", "&Modal"};
    for (int i = 0; i < 5; ++i) Child(g_main, "BUTTON", captions[i], BS_PUSHBUTTON, 10 + i * 78, 110, 72, 30, 104 + i);
    ShowWindow(g_main, SW_SHOW);
    UpdateWindow(g_main);

    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(g_main, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}
