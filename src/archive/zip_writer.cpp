#include "zip_writer.h"

#include "file_utils.h"
#include "name_text.h"
#include "write_marker.h"
#include "zip_error.h"
#include "zip_file_source.h"
#include "zip_header_writer.h"
#include "zip_name_encoding.h"
#include "zip_new_archive.h"
#include "zip_prepare_pipeline.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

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

constexpr zip_uint16_t extendedTimestampId = 0x5455;

// Gives the member Info-ZIP's extended timestamp, the modification time in UTC that the DOS
// date-time lacks, in place of every extra field it had: a replaced member's fields describe the
// file it held before. Times the field cannot hold go without it.
bool setExtendedTimestamp(zip_t* za, zip_uint64_t index, time_t mtime) {
    if (zip_file_extra_field_delete(za, index, ZIP_EXTRA_FIELD_ALL,
                                    ZIP_FL_LOCAL | ZIP_FL_CENTRAL) != 0)
        return false;
    if (mtime < INT32_MIN || mtime > static_cast<time_t>(UINT32_MAX))
        return true;
    // Flags (bit 0: the modification time follows), then the time; the same in both headers.
    const auto t = static_cast<uint32_t>(mtime);
    const zip_uint8_t field[5] = {
        0x01, static_cast<zip_uint8_t>(t), static_cast<zip_uint8_t>(t >> 8),
        static_cast<zip_uint8_t>(t >> 16), static_cast<zip_uint8_t>(t >> 24)};
    return zip_file_extra_field_set(za, index, extendedTimestampId, ZIP_EXTRA_FIELD_NEW, field,
                                    sizeof field, ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
}

// The time to store as the DOS date-time. Those begin in 1980, and libzip moves an earlier time
// only to that year: it becomes 1980's first moment instead, as Info-ZIP writes it.
time_t dosTime(time_t mtime) {
    tm local{};
    if (!localtime_r(&mtime, &local) || local.tm_year >= 80)
        return mtime;
    tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    return mktime(&first);
}

// One item in the archive being written.
struct Member {
    Member(const ZipAddItem& item, const ZipFileSourceHooks& hooks, size_t slot)
        : item(&item), source(ZipPrepareSource{item.sourcePath, item.kind}, hooks, slot) {}

    const ZipAddItem* item;
    ZipFileSource source;
    zip_uint64_t index = 0;
    size_t order = 0;     // its place in the order the workers prepare the members
    bool started = false; // started in this pass
};

// One attempt at writing the archive: the archive as it is on disk with the items added, written
// to a temporary file that replaces it when complete.
class Pass {
public:
    Pass(const std::string& archivePath, const ZipAddOptions& options,
         const ZipAddProgress& progress, const ZipAddIdle& idle)
        : archivePath_(archivePath), options_(options), progress_(progress), idle_(idle),
          archive_(openForWriting(archivePath, options.replaceArchive)) {
        setHooks();
    }

    // Adds an item; false (with the reason) when libzip refuses its name.
    bool add(const ZipAddItem& item, std::string& reason);
    // Adds the libzip source under the name (or puts it in place of the member of that name).
    zip_int64_t addSource(const std::string& name, zip_source_t* source);
    size_t memberCount() const { return members_.size(); }
    // After a successful write: the files that changed while they were read.
    std::vector<std::string> changedWhileRead() const;
    // Writes the archive. On failure, the item whose file failed while being read, else null.
    bool write(unsigned workers, const ZipAddItem*& failedItem, std::string& failure);

private:
    void setHooks();

    const std::string& archivePath_;
    const ZipAddOptions& options_;
    const ZipAddProgress& progress_;
    const ZipAddIdle& idle_;
    ZipFileSourceHooks hooks_; // the prepare hook is set once the workers exist
    // The members outlive the archive: discarding it frees their libzip sources.
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<Member*> bySlot_;  // each member by the slot its source has
    std::vector<Member*> byIndex_; // the member at each index the items took
    ArchivePtr archive_;
    std::unique_ptr<WriteMarker> marker_; // while zip_close writes
    size_t started_ = 0;
    // The members whose names are not UTF-8, by their bytes; read on first need.
    std::unordered_map<std::string, zip_uint64_t> byteNames_;
    bool byteNamesRead_ = false;
};

zip_int64_t Pass::addSource(const std::string& name, zip_source_t* source) {
    zip_t* const za = archive_.get();
    if (IsValidUtf8(name)) {
        // libzip finds a member made on Unix whose name is not UTF-8 by that name read as code
        // page 437, which the reader does not: that is another file, not to be replaced.
        const zip_int64_t same = zip_name_locate(za, name.c_str(), 0);
        zip_uint8_t host = 0;
        const char* stored =
            same < 0 ? nullptr : zip_get_name(za, static_cast<zip_uint64_t>(same), ZIP_FL_ENC_RAW);
        if (stored && name != stored &&
            zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(same), 0, &host,
                                             nullptr) == 0 &&
            IsUnixLikeZipHost(host)) {
            zip_error_set(zip_get_error(za), ZIP_ER_EXISTS, 0);
            return -1;
        }
        return zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    // libzip takes any other name for code page 437 and finds members by its UTF-8 form: an
    // existing member is found here by its bytes instead. The name is written as it is, without
    // the UTF-8 flag, as Info-ZIP does on Unix.
    if (!byteNamesRead_) {
        byteNamesRead_ = true;
        const zip_int64_t count = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* stored = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (stored && !IsValidUtf8(stored))
                byteNames_.emplace(stored, static_cast<zip_uint64_t>(i));
        }
    }
    if (auto it = byteNames_.find(name); it != byteNames_.end())
        return zip_file_replace(za, it->second, source, 0) == 0
                   ? static_cast<zip_int64_t>(it->second)
                   : -1;
    const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_CP437);
    if (index >= 0)
        byteNames_.emplace(name, static_cast<zip_uint64_t>(index));
    return index;
}

void Pass::setHooks() {
    zip_t* const za = archive_.get();
    const int level = options_.level;
    hooks_.started = [this](size_t slot) {
        // libzip has made its temporary file by the time it reads the first member.
        if (marker_)
            marker_->NoteTemporary();
        Member* self = bySlot_[slot];
        if (!self->started) {
            self->started = true;
            ++started_;
            if (progress_)
                progress_(started_, members_.size());
        }
    };
    // Called from inside zip_close, before libzip reads the member's method, time and
    // encryption. The time goes first: a member with a change recorded keeps its record of
    // changes, which libzip would otherwise free under its own feet when a method set equals the
    // original member's. The extended timestamp goes into that same record, from which libzip
    // writes both headers once this returns.
    hooks_.choose = [this, za, level](size_t slot, bool store, time_t mtime,
                                      bool encryptedAlready) {
        const Member* self = bySlot_[slot];
        // A folder has no data to encrypt, and Info-ZIP never marks one encrypted.
        const bool libzipEncrypts = !options_.password.empty() && !encryptedAlready &&
                                    self->item->kind != ZipItemKind::Folder;
        return zip_file_set_mtime(za, self->index, dosTime(mtime), 0) == 0 &&
               setExtendedTimestamp(za, self->index, mtime) &&
               zip_set_file_compression(za, self->index, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                        store ? 0 : static_cast<zip_uint32_t>(level)) == 0 &&
               // None for data encrypted already, and for a replaced member of an encrypted
               // archive that is written without a password.
               zip_file_set_encryption(za, self->index,
                                       libzipEncrypts ? ZIP_EM_TRAD_PKWARE : ZIP_EM_NONE,
                                       libzipEncrypts ? options_.password.c_str() : nullptr) == 0;
    };
    // Called once libzip has settled on copying the data as it is: only the member's headers
    // still have to say it is encrypted.
    hooks_.markEncrypted = [this, za](size_t slot) {
        return zip_file_set_encryption(za, bySlot_[slot]->index, ZIP_EM_TRAD_PKWARE,
                                       options_.password.c_str()) == 0;
    };
    hooks_.idle = idle_;
    hooks_.deflateFlags = ZipDeflateFlags(level);
}

bool Pass::add(const ZipAddItem& item, std::string& reason) {
    zip_t* const za = archive_.get();
    const int level = options_.level;
    const ZipItemKind kind = item.kind;
    auto member = std::make_unique<Member>(item, hooks_, bySlot_.size());
    Member* self = member.get();
    bySlot_.push_back(self);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = member->source.create(&error);
    zip_error_fini(&error);
    if (!source)
        throw ZipError("Out of memory while writing " + quoted(archivePath_));
    std::string name = item.entryName;
    if (kind == ZipItemKind::Folder && (name.empty() || name.back() != '/'))
        name += '/';
    const zip_int64_t index = addSource(name, source);
    if (index < 0) {
        zip_source_free(source);
        bySlot_.pop_back();
        reason = zip_strerror(za);
        return false;
    }
    member->index = static_cast<zip_uint64_t>(index);
    // The same name given twice: the later file wins, the earlier one is not counted.
    if (member->index >= byIndex_.size())
        byIndex_.resize(member->index + 1);
    if (Member* earlier = byIndex_[member->index])
        std::erase_if(members_, [&](const auto& m) { return m.get() == earlier; });
    byIndex_[member->index] = self;
    if (zip_set_file_compression(za, member->index, ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0)
        throw ZipError("Cannot add " + quoted(item.entryName) + " to " + quoted(archivePath_) +
                       ": " + zip_strerror(za));
    members_.push_back(std::move(member));
    return true;
}

std::vector<std::string> Pass::changedWhileRead() const {
    std::vector<std::string> paths;
    for (const auto& member : members_)
        if (member->source.changedWhileRead())
            paths.push_back(member->item->sourcePath);
    return paths;
}

bool Pass::write(unsigned workers, const ZipAddItem*& failedItem, std::string& failure) {
    // libzip writes the members in the order of their indexes: the workers prepare them in that
    // order.
    std::vector<Member*> order;
    for (auto& member : members_)
        order.push_back(member.get());
    std::sort(order.begin(), order.end(),
              [](const Member* a, const Member* b) { return a->index < b->index; });
    std::vector<const ZipPrepareSource*> sources;
    sources.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k]->order = k;
        sources.push_back(&order[k]->source.source());
    }
    int closed = 0;
    {
        ZipPreparePipeline pipeline(std::move(sources), options_.level, options_.password, workers);
        hooks_.prepare = [&pipeline, this](size_t slot) {
            return pipeline.take(bySlot_[slot]->order, idle_);
        };
        marker_ = std::make_unique<WriteMarker>(archivePath_);
        // libzip asks between pieces of its work; a stop makes zip_close give up and remove its
        // temporary file, leaving the archive on disk as it was.
        if (options_.stop)
            zip_register_cancel_callback_with_state(
                archive_.get(),
                [](zip_t*, void* stop) {
                    return static_cast<const StopToken*>(stop)->Requested() ? 1 : 0;
                },
                nullptr, const_cast<StopToken*>(options_.stop));
        closed = zip_close(archive_.get());
        marker_.reset();
        hooks_.prepare = nullptr;
    }
    if (closed == 0) {
        archive_.release();
        return true;
    }
    failedItem = nullptr;
    for (const auto& m : members_)
        if (m->source.failed()) {
            failedItem = m->item;
            failure = m->source.failure();
            return false;
        }
    failure = zip_strerror(archive_.get());
    return false;
}

// Why each item cannot be read, empty for those that can: opened and checked on the worker
// threads (a system call or three each, which add up over many files), while this thread keeps
// calling idle.
std::vector<std::string> unreadableReasons(const std::vector<ZipAddItem>& items, unsigned workers,
                                           const ZipAddIdle& idle) {
    std::vector<std::string> reasons(items.size());
    constexpr size_t batch = 256;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    unsigned running = workers;
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (size_t first; (first = next.fetch_add(batch)) < items.size();)
                for (size_t i = first; i < std::min(first + batch, items.size()); ++i)
                    CanReadItem({items[i].sourcePath, items[i].kind}, reasons[i]);
            std::lock_guard lock(mutex);
            if (--running == 0)
                done.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        while (!done.wait_for(lock, std::chrono::milliseconds(50), [&] { return running == 0; }))
            if (idle) {
                lock.unlock();
                try {
                    idle();
                } catch (...) {
                    next = items.size(); // stop the workers before the exception leaves
                    for (std::thread& t : threads)
                        t.join();
                    throw;
                }
                lock.lock();
            }
    }
    for (std::thread& t : threads)
        t.join();
    return reasons;
}

} // namespace

ZipAddResult AddFilesToZip(const std::string& archivePath, const std::vector<ZipAddItem>& items,
                           const ZipAddOptions& options, const ZipAddProgress& progress,
                           const ZipAddIdle& idle) {
    // A new archive holds the user's files: readable by its owner only. (An archive replaced or
    // updated keeps the mode it had.)
    const PrivateFilesScope privateFiles;
    ZipAddResult result;
    result.abandonedWriteRemoved = RemoveAbandonedWrite(archivePath);
    const unsigned workers =
        options.workers > 0 ? options.workers : ZipPreparePipeline::DefaultWorkers();
    if (options.replaceArchive || !IsAnythingAt(archivePath)) {
        WriteNewZipArchive(archivePath, items, options, workers, progress, idle, result);
        return result;
    }
    // Files that cannot even be opened are left out now rather than failing a whole pass.
    const std::vector<std::string> reasons = unreadableReasons(items, workers, idle);
    std::vector<const ZipAddItem*> pending;
    pending.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (reasons[i].empty())
            pending.push_back(&items[i]);
        else
            result.skipped.push_back({items[i].sourcePath, reasons[i]});
    }

    // Each file failing while being read costs one more pass, from the archive as it is on disk
    // (a replaced member keeps its old data); any other failure fails the add as a whole.
    for (;;) {
        Pass pass(archivePath, options, progress, idle);
        for (auto it = pending.begin(); it != pending.end();) {
            std::string reason;
            if (pass.add(**it, reason)) {
                ++it;
            } else {
                result.skipped.push_back({(*it)->sourcePath, reason});
                it = pending.erase(it);
            }
        }
        if (pass.memberCount() == 0)
            return result; // nothing to write: the archive on disk stays as it was
        StopIfRequested(options.stop);
        const ZipAddItem* failedItem = nullptr;
        std::string failure;
        if (pass.write(workers, failedItem, failure)) {
            result.added = pass.memberCount();
            result.changedWhileRead = pass.changedWhileRead();
            return result;
        }
        StopIfRequested(options.stop);
        if (!failedItem)
            throw ZipError("Cannot write the ZIP archive " + quoted(archivePath) + ": " + failure);
        result.skipped.push_back({failedItem->sourcePath, failure});
        std::erase(pending, failedItem);
    }
}

} // namespace vd
