#include "system/locations.h"

#include <cstdint>
#include <string>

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

}  // namespace

std::string GetSystemDir(SystemInfo& system) {
    const std::string buffer = SystemDirBuffer(system);
    // The text in front of the terminating NUL. When the system wrote no
    // NUL (it reported no directory, or one that does not fit), there is no
    // directory: the result is empty.
    const auto nul = buffer.find('\0');
    if (nul == std::string::npos) return {};
    return TrimBlanks(std::string_view(buffer).substr(0, nul));
}

std::string GetSys32Loc(SystemInfo& system) {
    const std::string buffer = SystemDirBuffer(system);
    const auto nul = buffer.find('\0');
    if (nul == std::string::npos) return {};
    return buffer.substr(0, nul < 2 ? nul : 2);
}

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
