/*
 * Checks a package archive by its directory alone and gathers each problem as a line of text, so
 * that one run reports as many as it can. CheckArchive reads the directory, CheckRecords judges
 * the entries by themselves, and CheckSet then replays, for one file set at a time, which entries
 * are selected, which names they are written under and what the renames do to those names. Only a
 * directory that cannot be read stops the run early.
 */
#include "package/archive_check.h"

#include <map>

#include "package/extract.h"
#include "package/file_names.h"
#include "package/file_sets.h"
#include "platform/error.h"

namespace zd {
namespace {

std::string EntryWhere(std::size_t index, const std::string& name) {
    return "entry " + std::to_string(index) + " " + ShownName(name);
}

void CheckRecords(const ArchiveDirectory& dir, std::vector<std::string>& findings) {
    std::map<std::string, std::size_t> names;  // file-name key -> entry
    for (std::size_t k = 0; k < dir.entries.size(); ++k) {
        const auto& e = dir.entries[k];
        const std::string where = EntryWhere(k, e.name);
        if (auto why = WhyNotPlainFileName(e.name)) findings.push_back(where + ": not a plain file name: " + *why);
        if (e.chunkSize < 1) findings.push_back(where + ": chunk size " + std::to_string(e.chunkSize) + " is below 1");
        if (e.size < 0) findings.push_back(where + ": negative size " + std::to_string(e.size));
        // Zero when the size or chunk size is not positive, so a record already reported for those
        // skips the keystream test. A size of 10 in chunks of 4 gives (10 + 3) / 4 = 3.
        const std::int64_t count = ChunkCountOf(e.size, e.chunkSize);
        // The product grows with position and sequence, so a full chunk with the count as its
        // sequence also covers shorter chunks and lower non-negative sequences.
        if (count > 0 && !KeystreamFits(ReduceKey(e.chunkSize), e.chunkSize, count)) {
            findings.push_back(where + ": the keystream product of its " + std::to_string(count) + " chunks of " +
                               std::to_string(e.chunkSize) + " bytes leaves the signed 32-bit range");
        }
        // The first entry keeps the key, so later duplicates are reported against it: if entries
        // 0, 3 and 5 share a name, the findings pair 3 with 0 and 5 with 0.
        const auto [at, added] = names.emplace(FileNameKey(e.name), k);
        if (!added) findings.push_back(where + " and " + EntryWhere(at->second, dir.entries[at->second].name) + " are one file name");
    }
    if (dir.announcedData < dir.dataAreaLength) {
        findings.push_back("the data area holds " + std::to_string(dir.dataAreaLength) + " bytes, more than the " +
                           std::to_string(dir.announcedData) + " its directory announces");
    } else if (dir.announcedData > dir.dataAreaLength) {
        findings.push_back("the data area holds " + std::to_string(dir.dataAreaLength) + " bytes, fewer than the " +
                           std::to_string(dir.announcedData) + " its directory announces");
    }
}

// `code` must be one that FileSetRows knows, as its result is used directly; CheckArchive passes
// only those of kAllSetCodes.
void CheckSet(const ArchiveDirectory& dir, std::int16_t code, const ArchiveCheckOptions& options,
              std::vector<std::string>& findings) {
    const auto rows = *FileSetRows(code);
    // `sel.directory` and `sel.states` share their indexes with `dir.entries`. The former has the
    // name a file is written under, the latter the stored name that the findings quote.
    const PackageSelection sel = SelectEntries(dir.entries, rows);
    const std::string set = "set " + std::to_string(code);
    // Rows are shown counted from 1, entries from 0.
    auto rowWhere = [&](std::size_t r) { return set + " row " + std::to_string(r + 1) + " " + ShownName(rows[r].memberName); };

    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& hits = sel.rowHits[r];
        if (hits.empty()) {
            if (!options.partial) findings.push_back(rowWhere(r) + " selects no entry");
            continue;
        }
        // The uninstall removes the x86 set's files from the x86 folder by
        // their member names: each must be written under exactly that name.
        if (code == kSetX86Files && rows[r].tempName.empty()) {
            for (const auto i : hits) {
                if (FileNameKey(dir.entries[i].name) == FileNameKey(rows[r].memberName)) continue;
                findings.push_back(rowWhere(r) + " selects " + EntryWhere(i, dir.entries[i].name) +
                                   ", which is written under that stored name; the uninstall removes only " +
                                   ShownName(rows[r].memberName) + " from the x86 folder");
            }
        }
        // A row with a final name sends its entries to one temporary name, so it may select only
        // one.
        if (!rows[r].finalName.empty() && hits.size() > 1) {
            std::string list;
            for (const auto i : hits) list += (list.empty() ? "" : ", ") + EntryWhere(i, dir.entries[i].name);
            findings.push_back(rowWhere(r) + " renames and selects " + std::to_string(hits.size()) + " entries (" + list +
                               "): their chunks would mix in " + ShownName(rows[r].tempName));
        }
    }

    // The files the extraction writes, by file-name key, and what the rename
    // pass then does with them.
    std::map<std::string, std::size_t> written;
    for (std::size_t i = 0; i < sel.directory.size(); ++i) {
        // An entry without chunks writes no file, so it can neither collide here nor serve as the
        // source of a rename below.
        if (!sel.states[i].selected || sel.states[i].chunkCount <= 0) continue;
        const auto [at, added] = written.emplace(FileNameKey(sel.directory[i].name), i);
        if (!added) {
            findings.push_back(set + ": " + EntryWhere(at->second, dir.entries[at->second].name) + " and " +
                               EntryWhere(i, dir.entries[i].name) + " are both written to " +
                               ShownName(sel.directory[i].name));
        }
    }
    // `written` stands for the folder's contents and changes with each rename, so row order
    // matters: a later row meets the names that earlier rows left behind.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].finalName.empty()) continue;
        const auto temp = written.find(FileNameKey(rows[r].tempName));
        // The temporary file can be missing because its member is empty, or because an earlier row
        // with the same temporary name has already moved it.
        if (temp == written.end()) {
            if (sel.rowHits[r].empty()) continue;  // reported above, or a partial archive
            bool allEmpty = true;
            for (const auto i : sel.rowHits[r]) allEmpty = allEmpty && sel.states[i].chunkCount == 0;
            findings.push_back(rowWhere(r) + ": no file " + ShownName(rows[r].tempName) + " is written" +
                               (allEmpty ? " (its member has size 0)" : "") + ", so the rename to " +
                               ShownName(rows[r].finalName) + " fails");
            continue;
        }
        const std::size_t entry = temp->second;
        // Taken out before the final name goes in, so that a row whose two names have the same key
        // does not collide with itself.
        written.erase(temp);
        const auto [at, added] = written.emplace(FileNameKey(rows[r].finalName), entry);
        if (!added) {
            findings.push_back(rowWhere(r) + ": the rename to " + ShownName(rows[r].finalName) +
                               " replaces the file of " + EntryWhere(at->second, dir.entries[at->second].name));
            // The renamed file now owns the name. With the temporary name held by entry 4 and the
            // final one by entry 2, the finding names entry 2 and the final name passes to entry
            // 4, which a later clash would then report.
            at->second = entry;
        }
    }
}

}  // namespace

std::vector<std::string> CheckArchive(FileSystem& fs, const std::string& archivePath, const ArchiveCheckOptions& options) {
    std::vector<std::string> findings;
    ArchiveDirectory dir;
    try {
        dir = ReadArchiveDirectory(fs, archivePath);
    } catch (const Error& e) {
        // With no directory there is nothing more to check, so the error's text is the only
        // finding.
        findings.push_back(e.Description());
        return findings;
    }
    CheckRecords(dir, findings);
    // Each set starts with its own empty `written`, so a file name used by two different sets is
    // no finding.
    for (const auto code : kAllSetCodes) CheckSet(dir, code, options, findings);
    return findings;
}

}  // namespace zd
