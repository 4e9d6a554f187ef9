// The one table of system calls looked up at run time: calls that not every
// system the program runs on exports (an older Windows, Wine), so that a
// direct import would keep the program from starting there. Each entry is
// null where the system lacks the call, and its users say what they do
// then. Every other system call is imported directly.
//
// A new entry is one line of ZD_RUNTIME_CALLS: the DLL it comes from, its
// name and its type.
#pragma once

#include <windows.h>

#include <type_traits>

namespace zd {

#define ZD_RUNTIME_CALLS(X)                                                                                    \
    /* DLLs from the system folder only: missing without the loader update of Windows 7 */                  \
    X(kernel32, SetDefaultDllDirectories, BOOL(WINAPI*)(DWORD))                                                \
    /* Private namespaces, for the single-instance lock: Wine 8 lacks some of them */                          \
    X(kernel32, CreateBoundaryDescriptorW, HANDLE(WINAPI*)(LPCWSTR, ULONG))                                   \
    X(kernel32, AddSIDToBoundaryDescriptor, BOOL(WINAPI*)(HANDLE*, PSID))                                     \
    X(kernel32, DeleteBoundaryDescriptor, VOID(WINAPI*)(HANDLE))                                              \
    X(kernel32, CreatePrivateNamespaceW, HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR))             \
    X(kernel32, OpenPrivateNamespaceW, HANDLE(WINAPI*)(LPVOID, LPCWSTR))                                      \
    X(kernel32, ClosePrivateNamespace, BOOLEAN(WINAPI*)(HANDLE, ULONG))

struct RuntimeCalls {
#define ZD_RUNTIME_CALL_MEMBER(dll, name, type) std::type_identity_t<type> name = nullptr;
    ZD_RUNTIME_CALLS(ZD_RUNTIME_CALL_MEMBER)
#undef ZD_RUNTIME_CALL_MEMBER
};

// The table, looked up on the first call (only in DLLs that every process
// has loaded already: nothing is loaded for it).
const RuntimeCalls& Runtime();

}  // namespace zd
