/*
 * Converts text at the wide Win32 calls, strictly inward and leniently outward: Wide throws on
 * malformed UTF-8, while Narrow reports a lossy result only through its optional flag.
 */
#include "platform/win32/win32_text.h"

#include "platform/error.h"
#include "platform/utf8.h"

namespace zd {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void RefuseNotUtf8(std::string_view text) {
    throw Error("The text '" + ShownBytes(text) + "' is not UTF-8 text.");
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
    std::wstring wide;
    // The throw discards whatever wide holds by then, so no caller receives a partly converted
    // string.
    if (!AppendUtf16(utf8, wide)) RefuseNotUtf8(utf8);
    return wide;
}

std::string Narrow(std::wstring_view wide, bool* exact) { return Utf16ToUtf8As<wchar_t>(wide, exact); }

}  // namespace zd
