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
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"

namespace zd {

std::string Win32Shell::SpecialFolder(CommonFolder folder) {
    const GUID* id = nullptr;
    switch (folder) {
        case CommonFolder::Desktop:
            id = &FOLDERID_PublicDesktop;
            break;
        case CommonFolder::StartMenu:
            id = &FOLDERID_CommonStartMenu;
            break;
        case CommonFolder::Startup:
            id = &FOLDERID_CommonStartup;
            break;
        default:
            throw Error("No such common folder: " + std::to_string(static_cast<int>(folder)));
    }
    const auto path = KnownFolderPath(*id);
    if (!path || path->empty()) {
        throw Error(std::string("Unable to find the special folder \"") + CommonFolderName(folder) + "\".");
    }
    std::string out = *path;
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

std::string Win32Shell::LinkFileBytes(const ShortcutSpec& shortcut) {
    const std::string failure = "Unable to save shortcut \"" + shortcut.linkPath + "\".";
    ComScope com;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.OutVoid()))) {
        throw Error(failure);
    }
    // The target need not exist yet; SetPath may say so (S_FALSE) and still
    // keeps the path. No arguments, hot key or icon are set: the link has
    // none, and the shell shows the target's icon. The wide form keeps every
    // character of the paths (the link stores them as UTF-16).
    if (FAILED(link->SetPath(Wide(shortcut.target).c_str())) ||
        FAILED(link->SetDescription(Wide(shortcut.description).c_str())) ||
        FAILED(link->SetWorkingDirectory(Wide(shortcut.workingDirectory).c_str())) ||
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
