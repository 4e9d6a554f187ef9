#include "platform/ports.h"

#include "platform/error.h"

namespace zd {

bool FileSystem::DeleteEmptyFolder(const std::string& path) {
    throw Error("Cannot remove the folder '" + path + "': this file system cannot tell an empty folder");
}

void FileSystem::RestrictToAdministrators(const std::string& folder) {
    throw Error("Cannot set the access list of '" + folder + "': this file system has none");
}

void FileSystem::CreatePrivateFolder(const std::string& path) {
    throw Error("Cannot create the folder '" + path + "' for administrators only: this file system has no access lists");
}

const char* CommonFolderName(CommonFolder folder) {
    switch (folder) {
        case CommonFolder::Desktop:
            return "AllUsersDesktop";
        case CommonFolder::StartMenu:
            return "AllUsersStartMenu";
        case CommonFolder::Startup:
            return "AllUsersStartup";
    }
    return "AllUsersUnknown";
}

}  // namespace zd
