#pragma once

#include "zip_prepared_data.h"
#include "zip_traditional_encryption.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vd {

// Reads and compresses items on worker threads, in list order and ahead of the thread that
// writes the archive, which takes each file's data in turn. What is held ready stays within a
// memory budget, counted in the bytes the waiting buffers take: a worker starts another file only
// while the data waiting to be taken is below it (so at most the budget plus what the workers
// have in hand: a file, its compressed form and the room it was compressed in, each at most
// zipInMemoryLimit). A few megabytes keep the writer fed; more only holds memory.
class ZipPreparePipeline {
public:
    // level: the ZIP deflate level, 1 to 9; password: not empty, deflated data is encrypted.
    // The sources must outlive the pipeline.
    ZipPreparePipeline(std::vector<const ZipPrepareSource*> sources, int level,
                       const std::string& password, unsigned workers,
                       size_t memoryBudget = 16u << 20);
    // Stops the workers after the file each has in hand and waits for them.
    ~ZipPreparePipeline();
    ZipPreparePipeline(const ZipPreparePipeline&) = delete;
    ZipPreparePipeline& operator=(const ZipPreparePipeline&) = delete;

    // Waits for the data of sources[index] and hands it over (once). While it waits, idle is
    // called on the calling thread about every 50 ms. Once it has had to wait, it waits on for
    // the files that follow too (a few, or a share of the budget), so that the writer, which is
    // quicker than the workers, is woken once for several files instead of once for each.
    PreparedZipData take(size_t index, const std::function<void()>& idle);

    // The workers for this machine: one per processor.
    static unsigned DefaultWorkers();

private:
    void work(int level);
    // The ready data and the files started ahead of the writer leave room for one more.
    bool withinBudget() const;
    bool mayStart() const;
    bool readyToTake(size_t index) const;

    std::vector<const ZipPrepareSource*> sources_;
    std::unique_ptr<ZipTraditionalEncryption> encryption_;
    size_t memoryBudget_;
    std::mutex mutex_;
    std::condition_variable startable_; // workers wait here
    std::condition_variable ready_;     // the writer waits here
    std::vector<std::unique_ptr<PreparedZipData>> results_;
    std::vector<bool> taken_;
    size_t next_ = 0;              // the next file a worker starts
    size_t wanted_ = 0;            // the file the writer waits for (always startable)
    size_t firstUntaken_ = 0;      // files before it are all taken
    size_t heldBytes_ = 0;         // ready data not yet taken
    size_t waitingFor_ = SIZE_MAX; // the file the writer sleeps on, while it does
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace vd
