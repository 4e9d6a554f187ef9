#include "system/locations.h"

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/text.h"

namespace zd {
namespace {

constexpr std::uint32_t kSystemDirBuffer = 206;
constexpr std::uint32_t kUserNameBuffer = 255;

// The system directory call on a buffer of 206 blanks. The directory is the
// text in front of the NUL the call writes; a directory of 205 characters
// has its NUL in the buffer's last place.
std::string SystemDirBuffer(SystemInfo& system) {
    std::string buffer(kSystemDirBuffer, ' ');
    system.GetSystemDirectoryRaw(buffer.data(), kSystemDirBuffer);
    return buffer;
}

// The text in front of the terminating NUL. When the system wrote no NUL
// (it reported no directory, or one that does not fit) or nothing in front
// of it, there is no directory, and no path may be formed from one: that
// would name the current drive's root.
std::string SystemDirText(SystemInfo& system) {
    const std::string buffer = SystemDirBuffer(system);
    const auto nul = buffer.find('\0');
    std::string text = nul == std::string::npos ? std::string() : buffer.substr(0, nul);
    if (TrimBlanks(text).empty()) throw Error("The system reports no system directory.");
    return text;
}

}  // namespace

std::string GetSystemDir(SystemInfo& system) { return TrimBlanks(SystemDirText(system)); }

std::string GetSys32Loc(SystemInfo& system) { return SystemDirText(system).substr(0, 2); }

std::string GetVirtualStoreDir(SystemInfo& system) {
    std::string buffer(kUserNameBuffer, ' ');
    std::uint32_t length = kUserNameBuffer;
    system.GetUserNameRaw(buffer.data(), &length);
    // The length is a signed count, NUL included.
    const std::int32_t count = static_cast<std::int32_t>(length);
    std::string user;
    if (count > 0) {
        const std::size_t n = static_cast<std::size_t>(count - 1);
        user = buffer.substr(0, n < buffer.size() ? n : buffer.size());
    } else {
        user = "Administrator";
    }
    return GetSys32Loc(system) + "\\Users\\" + user + "\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu";
}

std::string X86Folder(SystemInfo& system) { return GetSys32Loc(system) + "\\x86"; }

}  // namespace zd
