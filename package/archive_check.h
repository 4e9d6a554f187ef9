// The checks of a package archive before it ships: everything an install
// would meet when it extracts the three file sets from it.
#pragma once

#include <string>
#include <vector>

#include "platform/ports.h"

namespace zd {

struct ArchiveCheckOptions {
    // Rows that select no entry are not reported (archives for tests that
    // carry only some of the product's members).
    bool partial = false;
};

// One line per finding, empty when the archive is fit to ship. The whole
// archive: a directory that cannot be read, records with a chunk size below
// 1 or a negative size, stored names that are not plain file names of the
// ANSI code page, two stored names that are one file name, a keystream
// product out of range, a data area shorter or longer than the directory
// announces. Then for each of the sets 5327, 7492 and 3815, with the
// selection the extraction makes: a row that selects no entry, a rename row
// that selects more than one entry, a rename whose temporary file is never
// written (its member has size 0), two selected entries that land on one
// file name, and a rename that replaces a file another entry wrote.
// Names appear as ShownName gives them.
std::vector<std::string> CheckArchive(FileSystem& fs, const std::string& archivePath,
                                      const ArchiveCheckOptions& options = {});

}  // namespace zd
