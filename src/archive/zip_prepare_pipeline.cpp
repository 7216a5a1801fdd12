#include "zip_prepare_pipeline.h"

#include "processors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>

namespace vd {

namespace {

// How far the workers may run ahead of the writer in files, whatever their size: bounds the
// bookkeeping of many tiny files.
constexpr size_t maxAhead = 4096;

// The files a writer that had to wait waits for before it is woken: waking a thread costs system
// calls on both sides, and a wake for every file of a tree of small ones adds up. Well below
// maxAhead, so that the workers may always start them.
constexpr size_t takeBatch = 16;

} // namespace

ZipPreparePipeline::ZipPreparePipeline(std::vector<const ZipPrepareSource*> sources, int level,
                                       const std::string& password, unsigned workers,
                                       size_t memoryBudget)
    : sources_(std::move(sources)),
      encryption_(password.empty() ? nullptr
                                   : std::make_unique<ZipTraditionalEncryption>(password)),
      memoryBudget_(memoryBudget), results_(sources_.size()), taken_(sources_.size(), false) {
    workers = std::max(1u, workers);
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back([this, level] { work(level); });
}

ZipPreparePipeline::~ZipPreparePipeline() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    startable_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

unsigned ZipPreparePipeline::DefaultWorkers() {
    return std::min(UsableProcessors(), 16u);
}

bool ZipPreparePipeline::withinBudget() const {
    return heldBytes_ < memoryBudget_ && next_ < firstUntaken_ + maxAhead;
}

bool ZipPreparePipeline::mayStart() const {
    if (next_ >= sources_.size())
        return false;
    return next_ <= wanted_ || withinBudget();
}

void ZipPreparePipeline::work(int level) {
    std::unique_ptr<ZipCompressors> compressors;
    try {
        compressors = std::make_unique<ZipCompressors>(level);
    } catch (const std::bad_alloc&) {
        // Without compressors every file this worker takes fails with ENOMEM below, and the
        // writer names each.
    }
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            startable_.wait(lock,
                            [&] { return stopping_ || next_ >= sources_.size() || mayStart(); });
            if (stopping_ || next_ >= sources_.size())
                return;
            index = next_++;
        }
        auto data = std::make_unique<PreparedZipData>();
        if (!compressors) {
            data->systemError = ENOMEM;
        } else {
            try {
                *data = PrepareZipData(*sources_[index], *compressors, encryption_.get());
            } catch (const std::bad_alloc&) {
                *data = PreparedZipData();
                data->systemError = ENOMEM;
            } catch (...) {
                *data = PreparedZipData();
                data->systemError = EIO;
            }
        }
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            heldBytes_ += data->capacity;
            results_[index] = std::move(data);
            wake = waitingFor_ != SIZE_MAX && readyToTake(waitingFor_);
        }
        if (wake)
            ready_.notify_one();
    }
}

// Whether a writer waiting for the file may go on: it is ready, and so are the next few files, or
// a fair share of the budget is, or the workers may start no further file until the writer takes
// some. One of these always comes to pass without the writer.
bool ZipPreparePipeline::readyToTake(size_t index) const {
    if (!results_[index])
        return false;
    if (heldBytes_ >= memoryBudget_ / 2)
        return true;
    const size_t end = std::min(index + takeBatch, results_.size());
    for (size_t i = index + 1; i < end; ++i)
        if (!results_[i] && !taken_[i])
            return i >= next_ && !withinBudget();
    return true;
}

PreparedZipData ZipPreparePipeline::take(size_t index, const std::function<void()>& idle) {
    std::unique_lock lock(mutex_);
    if (index >= wanted_ || !results_[index]) {
        wanted_ = index;
        startable_.notify_all();
    }
    if (!results_[index]) {
        waitingFor_ = index;
        while (!readyToTake(index)) {
            if (ready_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout &&
                idle && !readyToTake(index)) {
                lock.unlock();
                try {
                    idle();
                } catch (...) {
                    lock.lock();
                    waitingFor_ = SIZE_MAX;
                    throw;
                }
                lock.lock();
            }
        }
        waitingFor_ = SIZE_MAX;
    }
    PreparedZipData data = std::move(*results_[index]);
    results_[index].reset();
    heldBytes_ -= data.capacity;
    taken_[index] = true;
    wanted_ = std::max(wanted_, index + 1);
    while (firstUntaken_ < taken_.size() && taken_[firstUntaken_])
        ++firstUntaken_;
    lock.unlock();
    startable_.notify_all();
    return data;
}

} // namespace vd
