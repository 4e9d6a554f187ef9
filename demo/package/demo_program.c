/* The demo stand-in for the product's programs. The main program (built with
 * DEMO_MAIN) shows one window and runs until it is closed or ended; the
 * others exit at once. One source, built twice: scripts/make-archive.sh
 * stores demo_main.exe as the main program and demo_program.exe under every
 * other program name of the file sets. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#ifndef DEMO_CAPTION
#define DEMO_CAPTION "Zedozivu Anti-Malware Suite (demo)"
#endif

#ifdef DEMO_MAIN
static LRESULT CALLBACK DemoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT r;
            GetClientRect(window, &r);
            DrawTextA(dc, "Demo build of the Zedozivu Anti-Malware Suite main program.", -1, &r,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
#ifdef DEMO_MAIN
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = DemoWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "ZedozivuDemoMain";
    if (!RegisterClassA(&wc)) return 1;
    HWND window = CreateWindowA("ZedozivuDemoMain", DEMO_CAPTION, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                480, 200, NULL, NULL, instance, NULL);
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
#else
    (void)instance;
    (void)show;
    return 0;
#endif
}
