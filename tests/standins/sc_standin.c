/* A stand-in for the service control tool sc.exe that answers as the
 * Windows tool does, for the end-to-end tests under Wine (whose own tool
 * exits with 1 on every failure and has no "config" command).
 *
 * It appends its arguments as one line to C:\zd-trace\sc.txt, then:
 *   - when C:\zd-trace\sc.answer exists, ends at once with the number that
 *     file holds as its exit code and changes nothing (a tool that answers
 *     "access denied" to every call: 5);
 *   - else runs the command through the service control manager: create,
 *     config, description and delete, with the options DisplayName=,
 *     binPath= and start= (each followed by its value as the next
 *     argument, as the Windows tool reads them), and ends with 0 on success
 *     or the system's error code (1073 for a service that exists, 1060 for
 *     one that does not), as the Windows tool does. */
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static void Record(void) {
    const wchar_t* line = GetCommandLineW();
    /* Past the program's own name. */
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    CreateDirectoryW(L"C:\\zd-trace", NULL);
    HANDLE h = CreateFileW(L"C:\\zd-trace\\sc.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return;
    static char text[32768];
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, text, (int)sizeof text - 2, NULL, NULL);
    if (n > 0) --n; /* the NUL */
    memcpy(text + n, "\r\n", 2);
    DWORD written = 0;
    WriteFile(h, text, (DWORD)n + 2, &written, NULL);
    CloseHandle(h);
}

/* The exit code C:\zd-trace\sc.answer holds; -1 when there is no such file. */
static long Answer(void) {
    HANDLE h = CreateFileW(L"C:\\zd-trace\\sc.answer", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return -1;
    char text[32] = {0};
    DWORD got = 0;
    ReadFile(h, text, sizeof text - 1, &got, NULL);
    CloseHandle(h);
    return strtol(text, NULL, 10);
}

static const wchar_t* Option(int argc, wchar_t** argv, const wchar_t* name) {
    for (int i = 3; i + 1 < argc; ++i) {
        if (_wcsicmp(argv[i], name) == 0) return argv[i + 1];
    }
    return NULL;
}

static DWORD StartType(const wchar_t* value) {
    if (!value) return SERVICE_NO_CHANGE;
    if (_wcsicmp(value, L"auto") == 0) return SERVICE_AUTO_START;
    if (_wcsicmp(value, L"demand") == 0) return SERVICE_DEMAND_START;
    if (_wcsicmp(value, L"disabled") == 0) return SERVICE_DISABLED;
    return SERVICE_NO_CHANGE;
}

static int Run(int argc, wchar_t** argv) {
    if (argc < 3) return ERROR_INVALID_PARAMETER;
    const wchar_t* command = argv[1];
    const wchar_t* name = argv[2];
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    if (!manager) return (int)GetLastError();
    DWORD error = 0;
    SC_HANDLE service = NULL;
    if (_wcsicmp(command, L"create") == 0) {
        const DWORD start = StartType(Option(argc, argv, L"start="));
        service = CreateServiceW(manager, name, Option(argc, argv, L"DisplayName="), SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS,
                                 start == SERVICE_NO_CHANGE ? SERVICE_DEMAND_START : start, SERVICE_ERROR_NORMAL,
                                 Option(argc, argv, L"binPath="), NULL, NULL, NULL, NULL, NULL);
        if (!service) error = GetLastError();
    } else if (_wcsicmp(command, L"config") == 0) {
        service = OpenServiceW(manager, name, SERVICE_CHANGE_CONFIG);
        if (!service) {
            error = GetLastError();
        } else if (!ChangeServiceConfigW(service, SERVICE_NO_CHANGE, StartType(Option(argc, argv, L"start=")),
                                         SERVICE_NO_CHANGE, Option(argc, argv, L"binPath="), NULL, NULL, NULL, NULL,
                                         NULL, Option(argc, argv, L"DisplayName="))) {
            error = GetLastError();
        }
    } else if (_wcsicmp(command, L"description") == 0) {
        service = OpenServiceW(manager, name, SERVICE_CHANGE_CONFIG);
        if (!service) {
            error = GetLastError();
        } else {
            SERVICE_DESCRIPTIONW description;
            description.lpDescription = argc > 3 ? argv[3] : NULL;
            if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description)) error = GetLastError();
        }
    } else if (_wcsicmp(command, L"delete") == 0) {
        service = OpenServiceW(manager, name, DELETE);
        if (!service || !DeleteService(service)) error = GetLastError();
    } else {
        error = ERROR_INVALID_PARAMETER;
    }
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return (int)error;
}

/* A console program, as the Windows tool is: the command interpreter waits
 * for it and passes its exit code on. */
int main(void) {
    Record();
    const long answer = Answer();
    if (answer >= 0) return (int)answer;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return (int)GetLastError();
    const int code = Run(argc, argv);
    LocalFree(argv);
    return code;
}
