#include "platform/win32/win32_shell.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "platform/error.h"
#include "platform/win32/win32_scoped.h"

namespace zd {
namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

std::string Win32Shell::SpecialFolder(CommonFolder folder) {
    int csidl = 0;
    switch (folder) {
        case CommonFolder::Desktop:
            csidl = CSIDL_COMMON_DESKTOPDIRECTORY;
            break;
        case CommonFolder::StartMenu:
            csidl = CSIDL_COMMON_STARTMENU;
            break;
        case CommonFolder::Startup:
            csidl = CSIDL_COMMON_STARTUP;
            break;
        default:
            throw Error("No such common folder: " + std::to_string(static_cast<int>(folder)));
    }
    char path[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
        throw Error(std::string("Unable to find the special folder \"") + CommonFolderName(folder) + "\".");
    }
    std::string out = path;
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

void Win32Shell::SaveShortcut(const ShortcutSpec& shortcut) {
    const std::string failure = "Unable to save shortcut \"" + shortcut.linkPath + "\".";
    ComScope com;
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.OutVoid()))) {
        throw Error(failure);
    }
    // The target need not exist yet; SetPath may say so (S_FALSE) and still
    // keeps the path. No arguments, hot key or icon are set: the link has
    // none, and the shell shows the target's icon.
    if (FAILED(link->SetPath(shortcut.target.c_str())) || FAILED(link->SetDescription(shortcut.description.c_str())) ||
        FAILED(link->SetWorkingDirectory(shortcut.workingDirectory.c_str())) ||
        FAILED(link->SetShowCmd(static_cast<int>(shortcut.windowStyle)))) {
        throw Error(failure);
    }
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid()))) throw Error(failure);
    if (FAILED(file->Save(Wide(shortcut.linkPath).c_str(), TRUE))) throw Error(failure);
}

}  // namespace zd
