#include "platform/win32/win32_runtime_calls.h"

namespace zd {
namespace {

RuntimeCalls LookUp() {
    RuntimeCalls calls;
    // Only modules already in the process: GetModuleHandle loads nothing,
    // so no DLL is ever looked for on the search path.
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
#define ZD_RUNTIME_CALL_LOOK_UP(dll, name, type) \
    if (dll) calls.name = reinterpret_cast<decltype(calls.name)>(reinterpret_cast<void*>(GetProcAddress(dll, #name)));
    ZD_RUNTIME_CALLS(ZD_RUNTIME_CALL_LOOK_UP)
#undef ZD_RUNTIME_CALL_LOOK_UP
    return calls;
}

}  // namespace

const RuntimeCalls& Runtime() {
    static const RuntimeCalls calls = LookUp();
    return calls;
}

}  // namespace zd
