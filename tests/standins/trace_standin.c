/* A recording stand-in for a system tool or an outside program.
 *
 * It appends its arguments (the command line without the program name) as
 * one line to C:\zd-trace\<name>.txt and ends at once with exit code 0,
 * showing nothing. <name> is ZD_TRACE_NAME when the build defines it, else
 * the program's own file name without ".exe", in lower case; so a copy
 * placed as C:\windows\system32\shutdown.exe writes C:\zd-trace\shutdown.txt.
 * The folder C:\zd-trace is created when it is missing.
 *
 * It also appends to C:\zd-trace\<name>.where one line with its working
 * folder and its TEMP and TMP variables, separated by tabs.
 *
 * While a file C:\zd-trace\<name>.hold exists, it waits (after writing its
 * line) until that file is removed: a test holds the stand-in "running" to
 * see what its caller does meanwhile.
 *
 * Last, it appends to C:\zd-trace\<name>.times one line with two times in
 * FILETIME units, each as "high:low": when the system created the process,
 * and when the stand-in is about to end. A test measures the gaps its
 * caller keeps between programs from them. */
#include <windows.h>

#include <string.h>

static const char* SkipProgramName(const char* p) {
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

static void TraceName(char* out, size_t size) {
#ifdef ZD_TRACE_NAME
    lstrcpynA(out, ZD_TRACE_NAME, (int)size);
#else
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, MAX_PATH);
    const char* base = strrchr(path, '\\');
    base = base ? base + 1 : path;
    lstrcpynA(out, base, (int)size);
    char* dot = strrchr(out, '.');
    if (dot) *dot = '\0';
    CharLowerA(out);
#endif
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR args, int show) {
    (void)instance;
    (void)previous;
    (void)args;
    (void)show;
    char name[MAX_PATH];
    TraceName(name, sizeof name);
    char file[MAX_PATH * 2];
    CreateDirectoryA("C:\\zd-trace", NULL);
    wsprintfA(file, "C:\\zd-trace\\%s.txt", name);
    const char* line = SkipProgramName(GetCommandLineA());
    HANDLE h = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        /* Callers start several copies at once (the kill commands): the
         * line goes out in one write, under a lock that the copies take in
         * turn, so that no line is lost or split by another one. */
        static char record[32768];
        const int length = lstrlenA(line) < (int)sizeof record - 2 ? lstrlenA(line) : (int)sizeof record - 2;
        memcpy(record, line, (size_t)length);
        memcpy(record + length, "\r\n", 2);
        OVERLAPPED whole;
        memset(&whole, 0, sizeof whole);
        const BOOL locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
        DWORD written = 0;
        SetFilePointer(h, 0, NULL, FILE_END);
        WriteFile(h, record, (DWORD)length + 2, &written, NULL);
        if (locked) UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(h);
    }
    wsprintfA(file, "C:\\zd-trace\\%s.where", name);
    h = CreateFileA(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        static char where[MAX_PATH * 3 + 8];
        char folder[MAX_PATH] = {0}, temp[MAX_PATH] = {0}, tmp[MAX_PATH] = {0};
        GetCurrentDirectoryA(MAX_PATH, folder);
        GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
        GetEnvironmentVariableA("TMP", tmp, MAX_PATH);
        const int length = wsprintfA(where, "%s\t%s\t%s\r\n", folder, temp, tmp);
        DWORD written = 0;
        WriteFile(h, where, (DWORD)length, &written, NULL);
        CloseHandle(h);
    }
    wsprintfA(file, "C:\\zd-trace\\%s.hold", name);
    while (GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES) Sleep(50);

    FILETIME created, exited, kernel, user, now;
    memset(&created, 0, sizeof created);
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    wsprintfA(file, "C:\\zd-trace\\%s.times", name);
    h = CreateFileA(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        char times[96];
        GetSystemTimeAsFileTime(&now);
        const int length = wsprintfA(times, "%lu:%lu %lu:%lu\r\n", created.dwHighDateTime, created.dwLowDateTime,
                                     now.dwHighDateTime, now.dwLowDateTime);
        DWORD written = 0;
        WriteFile(h, times, (DWORD)length, &written, NULL);
        CloseHandle(h);
    }
    return 0;
}
