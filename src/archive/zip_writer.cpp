#include "zip_writer.h"

#include "zip_error.h"
#include "zip_file_source.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace vd {

namespace {

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

ArchivePtr openForWriting(const std::string& path, bool replace) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | (replace ? ZIP_TRUNCATE : 0), &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string message =
            "Cannot open the ZIP archive " + quoted(path) + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError(message);
    }
    return ArchivePtr(archive);
}

// One item in the archive being written.
struct Member {
    std::unique_ptr<ZipFileSource> source;
    zip_uint64_t index = 0;
    bool replacesOld = false; // took the place of a member that was already there
    bool started = false;     // started in the current pass
};

} // namespace

ZipAddResult AddFilesToZip(const std::string& archivePath, const std::vector<ZipAddItem>& items,
                           const ZipAddOptions& options, const ZipAddProgress& progress) {
    ArchivePtr archive = openForWriting(archivePath, options.replaceArchive);
    const zip_int64_t oldCount = zip_get_num_entries(archive.get(), 0);
    ZipAddResult result;
    std::vector<std::unique_ptr<Member>> members;
    members.reserve(items.size());
    size_t startedInPass = 0;

    for (const ZipAddItem& item : items) {
        // Files that cannot even be opened are left out now rather than failing a whole pass.
        std::string reason;
        if (!CanReadRegularFile(item.sourcePath, reason)) {
            result.skipped.push_back({item.sourcePath, reason});
            continue;
        }
        auto member = std::make_unique<Member>();
        member->source = std::make_unique<ZipFileSource>(item.sourcePath, [&, self = member.get()] {
            if (!self->started) {
                self->started = true;
                ++startedInPass;
                if (progress)
                    progress(startedInPass, members.size());
            }
        });
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = member->source->create(&error);
        zip_error_fini(&error);
        if (!source)
            throw ZipError("Out of memory while writing " + quoted(archivePath));
        const zip_int64_t existing = zip_name_locate(archive.get(), item.entryName.c_str(), 0);
        const zip_int64_t index = zip_file_add(archive.get(), item.entryName.c_str(), source,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            result.skipped.push_back({item.sourcePath, zip_strerror(archive.get())});
            continue;
        }
        member->index = static_cast<zip_uint64_t>(index);
        member->replacesOld = existing >= 0 && existing < oldCount;
        // The same name given twice: the later file wins, the earlier one is not counted.
        std::erase_if(members, [&](const auto& m) { return m->index == member->index; });
        if (zip_set_file_compression(archive.get(), member->index, ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(options.level)) != 0 ||
            (!options.password.empty() &&
             zip_file_set_encryption(archive.get(), member->index, ZIP_EM_TRAD_PKWARE,
                                     options.password.c_str()) != 0))
            throw ZipError("Cannot add " + quoted(item.entryName) + " to " + quoted(archivePath) +
                           ": " + zip_strerror(archive.get()));
        members.push_back(std::move(member));
    }

    // Each file failing while being written costs one more pass; any other failure fails the
    // add as a whole.
    for (;;) {
        if (members.empty())
            return result; // nothing to write: the archive on disk stays as it was
        startedInPass = 0;
        for (auto& member : members) {
            member->started = false;
            member->source->clearFailure();
        }
        if (zip_close(archive.get()) == 0) {
            archive.release();
            result.added = members.size();
            return result;
        }
        auto failed = std::find_if(members.begin(), members.end(),
                                   [](const auto& m) { return m->source->failed(); });
        if (failed == members.end())
            throw ZipError("Cannot write the ZIP archive " + quoted(archivePath) + ": " +
                           zip_strerror(archive.get()));
        const Member& m = **failed;
        result.skipped.push_back({m.source->path(), m.source->failure()});
        // A replaced member gets its old data back; a new one goes.
        if ((m.replacesOld ? zip_unchange(archive.get(), m.index)
                           : zip_delete(archive.get(), m.index)) != 0)
            throw ZipError("Cannot write the ZIP archive " + quoted(archivePath) + ": " +
                           zip_strerror(archive.get()));
        members.erase(failed);
    }
}

} // namespace vd
