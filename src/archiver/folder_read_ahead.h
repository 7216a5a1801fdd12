#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vd {

// Lists the folders a walk will enter soon on a second thread, so that two threads wait on the
// file system instead of one. The walk announces the subfolders it will enter, in the order it
// will enter them, and takes each folder's listing when it gets there: ready, being made (it
// waits for it), or not begun (it makes it itself). The walk takes the newest announcement from
// its first folder on and the helper lists it from its last one back, so that the two meet in
// the middle instead of racing for the same folder. The listing function must be safe to call
// from two threads at once.
//
// Before the walk begins, the helper may lead: list the tree from its root on by itself, in the
// walk's order, while the walker's thread does other work. The lead ends at the walk's first
// take, or once it has listed its budget. Beyond the lead, only announced folders are read
// ahead, so what waits to be taken is at most the lead's listings and the subfolders of the
// folders on the walk's current path.
template <typename Listing> class FolderReadAhead {
public:
    using ListFn = std::function<Listing(const std::string& path)>;
    // Where a listing leads: the subfolders the walk will enter from it, in its order, and the
    // listing's weight against the lead's budget.
    struct Lead {
        std::vector<std::string> below;
        size_t weight = 0;
    };
    using LeadFn = std::function<Lead(const std::string& path, const Listing& listing)>;

    explicit FolderReadAhead(ListFn list) : list_(std::move(list)), helper_([this] { work(); }) {}
    ~FolderReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        helper_.join();
    }
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    void announce(const std::vector<std::string>& paths) {
        if (paths.empty())
            return;
        {
            std::lock_guard lock(mutex_);
            for (const std::string& path : paths) {
                slots_.try_emplace(path);
                queue_.push_back(path);
            }
        }
        wake_.notify_one();
    }

    // Starts the lead from root; the walk must not have begun.
    void lead(const std::string& root, LeadFn follow, size_t budget) {
        {
            std::lock_guard lock(mutex_);
            follow_ = std::move(follow);
            leadBudget_ = budget;
            leading_ = true;
            slots_.try_emplace(root);
            queue_.push_back(root);
        }
        wake_.notify_one();
    }

    // readAhead, when given, tells whether the helper made the listing.
    Listing take(const std::string& path, bool* readAhead = nullptr) {
        if (readAhead)
            *readAhead = false;
        std::unique_lock lock(mutex_);
        endLead();
        const auto slot = slots_.find(path);
        if (slot != slots_.end() && slot->second.state == State::Reading)
            done_.wait(lock, [&] { return slot->second.state != State::Reading; });
        if (slot == slots_.end() || slot->second.state != State::Done) {
            // Not begun, or the helper failed: listed here (the helper skips an unknown path).
            if (slot != slots_.end())
                slots_.erase(slot);
            lock.unlock();
            return list_(path);
        }
        Listing listing = std::move(slot->second.listing);
        slots_.erase(slot);
        if (readAhead)
            *readAhead = true;
        return listing;
    }

private:
    enum class State { Queued, Reading, Done, Failed };
    struct Slot {
        State state = State::Queued;
        Listing listing;
    };

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            const std::string path = std::move(queue_.back());
            queue_.pop_back();
            // A std::map keeps this slot where it is while others come and go.
            const auto slot = slots_.find(path);
            if (slot == slots_.end() || slot->second.state != State::Queued)
                continue;
            slot->second.state = State::Reading;
            const bool leading = leading_;
            lock.unlock();
            try {
                Listing listing = list_(path);
                Lead next;
                if (leading)
                    next = follow_(path, listing);
                lock.lock();
                slot->second.listing = std::move(listing);
                slot->second.state = State::Done;
                if (leading && leading_)
                    followLead(std::move(next));
            } catch (...) {
                lock.lock();
                slot->second.state = State::Failed;
            }
            done_.notify_all();
        }
    }

    // Queues the subfolders so that the first is taken next: the walk's own order, depth first.
    void followLead(Lead next) {
        leadBudget_ -= std::min(leadBudget_, next.weight);
        if (leadBudget_ == 0) {
            endLead();
            return;
        }
        for (auto folder = next.below.rbegin(); folder != next.below.rend(); ++folder) {
            slots_.try_emplace(*folder);
            queue_.push_back(std::move(*folder));
        }
    }

    // Folders the lead queued but did not begin are left to the walk's announcements (before
    // the walk's first take, the queue holds nothing else).
    void endLead() {
        if (!leading_)
            return;
        leading_ = false;
        queue_.clear();
        std::erase_if(slots_, [](const auto& slot) { return slot.second.state == State::Queued; });
    }

    ListFn list_;
    LeadFn follow_;
    size_t leadBudget_ = 0;
    bool leading_ = false; // between lead and the walk's first take, within the budget
    std::mutex mutex_;
    std::condition_variable wake_;   // the helper: work, or stop
    std::condition_variable done_;   // the walk: a listing the helper was making is ready
    std::vector<std::string> queue_; // announced, newest last; taken ones are skipped
    std::map<std::string, Slot> slots_;
    bool stopping_ = false;
    std::thread helper_; // last: it starts once the rest is made
};

} // namespace vd
