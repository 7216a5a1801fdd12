#include "catalogue.h"

#include <algorithm>
#include <cstring>

namespace vd {

namespace {

// Names are stored in blocks of this size, a whole huge page; a longer name gets a block of its
// own.
constexpr size_t blockSize = hugePageSize;

} // namespace

int CompareNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    if (int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n); c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string_view TMyRecList::nameOf(const Record& rec) {
    uint32_t length = 0;
    std::memcpy(&length, rec.name - sizeof length, sizeof length);
    return {rec.name, length};
}

const char* TMyRecList::storeName(std::string_view name) {
    const uint32_t length = static_cast<uint32_t>(name.size());
    const size_t need = sizeof length + name.size();
    char* at = nullptr;
    if (need <= freeSize_) {
        at = free_;
        free_ += need;
        freeSize_ -= need;
    } else if (need > blockSize / 4) {
        blocks_.emplace_back(need);
        at = blocks_.back().data();
    } else {
        blocks_.emplace_back(blockSize);
        at = blocks_.back().data();
        free_ = at + need;
        freeSize_ = blockSize - need;
    }
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, name.data(), name.size());
    return at + sizeof length;
}

size_t TMyRecList::Add(const TFileRec& rec) {
    recs_.push_back(
        {storeName(rec.fname), rec.size, rec.time, rec.hasUtcTime ? rec.utcSeconds : noUtcTime});
    return recs_.size() - 1;
}

void TMyRecList::Clear() {
    recs_.clear();
    recs_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    free_ = nullptr;
    freeSize_ = 0;
}

TFileRec TMyRecList::Items(size_t index) const {
    const Record& rec = recs_[index];
    const bool hasUtc = rec.utcSeconds != noUtcTime;
    return {nameOf(rec), rec.size, rec.time, hasUtc, hasUtc ? rec.utcSeconds : 0};
}

void TMyRecList::Sort() {
    std::sort(recs_.begin(), recs_.end(), [](const Record& x, const Record& y) {
        return CompareNames(nameOf(x), nameOf(y)) < 0;
    });
}

bool TMyRecList::FindBaseRecord(std::string_view name, size_t& index) const {
    // Lower bound: an equal name moves the upper end below it, so the search ends on the first
    // of several equal names.
    size_t lo = 0;
    size_t hi = recs_.size();
    bool found = false;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = CompareNames(nameOf(recs_[mid]), name);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
            if (c == 0)
                found = true;
        }
    }
    index = lo;
    return found;
}

} // namespace vd
