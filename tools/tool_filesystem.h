// The file system the package tool works on: plain host paths. On Windows
// that is the Win32 adapter itself; natively a small adapter over POSIX
// calls in which "\" and "/" both separate. Either way one path can be given
// an alias, so that the extraction's fixed archive path
// (<source>\files\diDA.GZ) reaches the archive the user named.
#pragma once

#include <memory>
#include <string>

#include "platform/ports.h"

namespace zdpack {

std::unique_ptr<zd::FileSystem> MakeHostFileSystem();

// Forwards to `inner`, with `alias` standing for `target`.
std::unique_ptr<zd::FileSystem> WithAlias(zd::FileSystem& inner, std::string alias, std::string target);

// Joins a folder and a name with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace zdpack
