/*
 * Describes the files a backup itself produces, so that they stay out of the next archive. The set
 * is expressed twice from the same two names: as wildcard masks, and as a filter made of folder
 * identities and a name test. A change to the naming rule has to reach both forms.
 */
#include "backup_set.h"

#include "file_utils.h"
#include "incremental_name.h"

#include <sys/stat.h>

#include <algorithm>

namespace vd {

namespace {

// For "base.rar" this accepts "base.rar" and "base.rar.par2" but not "base.rarx". An empty archive
// name matches nothing, where a bare prefix test would match every name.
bool isNamedAfter(std::string_view name, std::string_view archiveName) {
    return !archiveName.empty() && name.starts_with(archiveName) &&
           (name.size() == archiveName.size() || name[archiveName.size()] == '.');
}

// An incremental archive of the base, or a file named after one (its PAR2 files, its record).
bool isIncrementalOf(std::string_view name, const std::string& tail) {
    // The length test comes first because substr(8) throws on a shorter name. An empty tail
    // matches nothing, through isNamedAfter.
    return name.size() >= 8 + tail.size() &&
           IsIncrementalName(name.substr(0, 8 + tail.size()), tail) &&
           isNamedAfter(name.substr(8), tail);
}

void addFolder(BackupSetFilter& filter, const std::string& archiveName) {
    const std::string folder = ExtractFilePath(archiveName);
    struct stat st {};
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // Folders are compared by device and inode, so two spellings of one folder, or a link to it,
    // are entered once.
    for (const BackupSetFilter::Folder& f : filter.folders)
        if (f.device == st.st_dev && f.inode == st.st_ino)
            return;
    filter.folders.push_back({st.st_dev, st.st_ino});
}

} // namespace

std::vector<std::string> BackupSetMasks(const std::string& baseName,
                                        const std::string& outputName) {
    std::vector<std::string> masks;
    for (const std::string& name : {baseName, outputName}) {
        if (name.empty() || std::find(masks.begin(), masks.end(), name) != masks.end())
            continue;
        masks.push_back(name);
        masks.push_back(name + ".*");
    }
    const std::string tail = IncrementalNameTail(baseName);
    // The final star is wider than the filter's rule: it also takes names that go on after the
    // tail without a dot.
    if (!tail.empty())
        masks.push_back(ExtractFilePath(baseName) + "????????" + tail + "*");
    return masks;
}

BackupSetFilter MakeBackupSetFilter(const std::string& baseName, const std::string& outputName) {
    BackupSetFilter filter;
    addFolder(filter, baseName);
    addFolder(filter, outputName);
    filter.isBackupName = [base = ExtractFileName(baseName), output = ExtractFileName(outputName),
                           tail = IncrementalNameTail(baseName)](std::string_view name) {
        return isNamedAfter(name, base) || isNamedAfter(name, output) ||
               isIncrementalOf(name, tail);
    };
    return filter;
}

} // namespace vd
