#include "zip_writer.h"

#include "zip_error.h"
#include "zip_file_source.h"
#include "zip_prepare_pipeline.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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

// General-purpose bits 1-2 of a deflated member, as Info-ZIP sets them: maximum, fast, super
// fast or normal compression.
uint16_t deflateFlags(int level) {
    return level >= 8 ? 0x0002 : level == 2 ? 0x0004 : level == 1 ? 0x0006 : 0x0000;
}

// One item in the archive being written.
struct Member {
    const ZipAddItem* item = nullptr;
    std::unique_ptr<ZipFileSource> source;
    zip_uint64_t index = 0;
    bool started = false; // started in this pass
};

// One attempt at writing the archive: the archive as it is on disk with the items added, written
// to a temporary file that replaces it when complete.
class Pass {
public:
    Pass(const std::string& archivePath, const ZipAddOptions& options,
         const ZipAddProgress& progress, const ZipAddIdle& idle)
        : archivePath_(archivePath), options_(options), progress_(progress), idle_(idle),
          archive_(openForWriting(archivePath, options.replaceArchive)) {}

    // Adds an item; false (with the reason) when libzip refuses its name.
    bool add(const ZipAddItem& item, std::string& reason);
    size_t memberCount() const { return members_.size(); }
    // Writes the archive. On failure, the item whose file failed while being read, else null.
    bool write(unsigned workers, const ZipAddItem*& failedItem, std::string& failure);

private:
    const std::string& archivePath_;
    const ZipAddOptions& options_;
    const ZipAddProgress& progress_;
    const ZipAddIdle& idle_;
    // The members outlive the archive: discarding it frees their libzip sources.
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<Member*> byIndex_; // the member at each index the items took
    ArchivePtr archive_;
    size_t started_ = 0;
};

bool Pass::add(const ZipAddItem& item, std::string& reason) {
    zip_t* const za = archive_.get();
    const int level = options_.level;
    auto member = std::make_unique<Member>();
    Member* self = member.get();
    self->item = &item;
    ZipFileSourceHooks hooks;
    hooks.started = [this, self] {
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
    // original member's.
    hooks.choose = [this, za, self, level](bool store, time_t mtime, bool encryptedAlready) {
        const bool libzipEncrypts = !options_.password.empty() && !encryptedAlready;
        return zip_file_set_mtime(za, self->index, mtime, 0) == 0 &&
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
    hooks.markEncrypted = [this, za, self] {
        return zip_file_set_encryption(za, self->index, ZIP_EM_TRAD_PKWARE,
                                       options_.password.c_str()) == 0;
    };
    hooks.idle = idle_;
    hooks.deflateFlags = deflateFlags(level);
    member->source = std::make_unique<ZipFileSource>(item.sourcePath, std::move(hooks));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = member->source->create(&error);
    zip_error_fini(&error);
    if (!source)
        throw ZipError("Out of memory while writing " + quoted(archivePath_));
    const zip_int64_t index =
        zip_file_add(za, item.entryName.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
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

bool Pass::write(unsigned workers, const ZipAddItem*& failedItem, std::string& failure) {
    // libzip writes the members in the order of their indexes: the workers prepare them in that
    // order.
    std::vector<Member*> order;
    for (auto& member : members_)
        order.push_back(member.get());
    std::sort(order.begin(), order.end(),
              [](const Member* a, const Member* b) { return a->index < b->index; });
    std::vector<std::string> paths;
    for (const Member* member : order)
        paths.push_back(member->source->path());
    int closed = 0;
    {
        ZipPreparePipeline pipeline(std::move(paths), options_.level, options_.password, workers);
        for (size_t k = 0; k < order.size(); ++k)
            order[k]->source->setPrepare([&pipeline, k, this] { return pipeline.take(k, idle_); });
        closed = zip_close(archive_.get());
    }
    if (closed == 0) {
        archive_.release();
        return true;
    }
    failedItem = nullptr;
    for (const auto& m : members_)
        if (m->source->failed()) {
            failedItem = m->item;
            failure = m->source->failure();
            return false;
        }
    failure = zip_strerror(archive_.get());
    return false;
}

// Why each file cannot be read, empty for those that can: opened and checked on the worker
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
                    CanReadRegularFile(items[i].sourcePath, reasons[i]);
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
    ZipAddResult result;
    const unsigned workers =
        options.workers > 0 ? options.workers : ZipPreparePipeline::DefaultWorkers();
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
        const ZipAddItem* failedItem = nullptr;
        std::string failure;
        if (pass.write(workers, failedItem, failure)) {
            result.added = pass.memberCount();
            return result;
        }
        if (!failedItem)
            throw ZipError("Cannot write the ZIP archive " + quoted(archivePath) + ": " + failure);
        result.skipped.push_back({failedItem->sourcePath, failure});
        std::erase(pending, failedItem);
    }
}

} // namespace vd
