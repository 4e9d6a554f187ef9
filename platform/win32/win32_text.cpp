#include "platform/win32/win32_text.h"

#include "platform/error.h"
#include "platform/utf8.h"

namespace zd {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring Wide(std::string_view utf8) {
    const auto utf16 = Utf8ToUtf16(utf8);
    if (!utf16) throw Error("The text '" + ShownBytes(utf8) + "' is not UTF-8 text.");
    return std::wstring(utf16->begin(), utf16->end());
}

std::string Narrow(std::wstring_view wide, bool* exact) {
    const std::u16string utf16(wide.begin(), wide.end());
    return Utf16ToUtf8(utf16, exact);
}

}  // namespace zd
