#include "platform/win32/win32_shell.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <ole2.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "platform/error.h"
#include "platform/win32/win32_scoped.h"

namespace zd {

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

std::string Win32Shell::LinkFileBytes(const ShortcutSpec& shortcut) {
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
    // Saved into memory, not by path: the caller writes the bytes through
    // the folder it holds, so the shell never looks the link's path up.
    ComPtr<IPersistStream> persist;
    if (FAILED(link->QueryInterface(IID_IPersistStream, persist.OutVoid()))) throw Error(failure);
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()))) throw Error(failure);
    if (FAILED(persist->Save(stream.Get(), TRUE))) throw Error(failure);
    // The stream's position is the size written; the memory block may be
    // larger.
    ULARGE_INTEGER size{};
    if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &size)) || size.QuadPart == 0 ||
        size.QuadPart > (1u << 20)) {
        throw Error(failure);
    }
    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(stream.Get(), &memory))) throw Error(failure);
    const void* bytes = GlobalLock(memory);
    if (!bytes) throw Error(failure);
    std::string out(static_cast<const char*>(bytes), static_cast<std::size_t>(size.QuadPart));
    GlobalUnlock(memory);
    return out;
}

}  // namespace zd
