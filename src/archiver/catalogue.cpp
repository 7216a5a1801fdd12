#include "catalogue.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vd {

namespace {

// Names are stored in blocks of this size, a whole huge page; a longer name gets a block of its
// own.
constexpr size_t blockSize = hugePageSize;

// Runs of records this short are sorted by comparing their names.
constexpr size_t smallRun = 16;

// Eight bytes of a name from depth on, the first the most significant and zeros past its end, so
// that keys order as those bytes do.
uint64_t keyAt(std::string_view name, size_t depth) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data()) + depth;
    const size_t n = name.size() - depth;
    uint64_t key = 0;
    if (n >= sizeof key) {
        for (size_t i = 0; i < sizeof key; ++i)
            key = key << 8 | p[i];
        return key;
    }
    for (size_t i = 0; i < sizeof key; ++i)
        key = key << 8 | (i < n ? p[i] : 0);
    return key;
}

} // namespace

int CompareNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    if (int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n); c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string_view TMyRecList::nameOf(const char* name) {
    uint32_t length = 0;
    std::memcpy(&length, name - sizeof length, sizeof length);
    return {name, length};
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
    nameBytes_ += rec.fname.size();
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
    nameBytes_ = 0;
}

TFileRec TMyRecList::Items(size_t index) const {
    const Record& rec = recs_[index];
    const bool hasUtc = rec.utcSeconds != noUtcTime;
    return {nameOf(rec), rec.size, rec.time, hasUtc, hasUtc ? rec.utcSeconds : 0};
}

// A three-way radix quicksort on eight bytes of the names at a time: a run of records whose
// names agree so far is split by the next eight bytes into those below, equal to and above a
// pivot's; only the equal part goes on to the following eight. The bytes are held in a key beside
// each record, which moves with it, so that comparisons touch neither the names nor the long
// prefixes the names of a tree share: a plain sort spent most of its time comparing those
// prefixes, name against name.
void TMyRecList::Sort() {
    struct Run {
        size_t first, last; // [first, last) in recs_
        size_t depth;       // the bytes every name in the run shares before this
        bool keyed;         // the keys hold the bytes at depth
        unsigned splits;    // left at this depth before a plain sort takes over
    };
    // Pivots that keep splitting off few records (names made to defeat the median of three) would
    // take quadratic time; a run split more often than a balanced one would be is sorted plainly.
    const auto splitsFor = [](size_t records) {
        return 2u * static_cast<unsigned>(std::bit_width(records));
    };
    // The whole of a run, by its names from its depth on; its keys are not needed again.
    const auto sortPlainly = [&](const Run& run) {
        std::sort(recs_.begin() + static_cast<ptrdiff_t>(run.first),
                  recs_.begin() + static_cast<ptrdiff_t>(run.last),
                  [depth = run.depth](const Record& x, const Record& y) {
                      return CompareNames(nameOf(x).substr(depth), nameOf(y).substr(depth)) < 0;
                  });
    };
    std::vector<uint64_t, HugePageAllocator<uint64_t>> keys(recs_.size());
    const auto swapAt = [&](size_t i, size_t j) {
        std::swap(recs_[i], recs_[j]);
        std::swap(keys[i], keys[j]);
    };
    // Moves the records of [first, last) that fit to the front; returns where the rest begin.
    const auto partition = [&](size_t first, size_t last, const auto& fits) {
        for (size_t i = first; i < last; ++i)
            if (fits(i))
                swapAt(i, first++);
        return first;
    };
    // No name in a run is shorter than its depth; one that ends within the next eight bytes
    // leaves the run there, ordered then and there.
    std::vector<Run> runs;
    if (recs_.size() > 1)
        runs.push_back({0, recs_.size(), 0, false, splitsFor(recs_.size())});
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        if (run.last - run.first <= smallRun || run.splits == 0) {
            sortPlainly(run);
            continue;
        }
        if (!run.keyed)
            for (size_t i = run.first; i < run.last; ++i)
                keys[i] = keyAt(nameOf(recs_[i]), run.depth);
        // The median of three keys as the pivot; then below | equal | above.
        const uint64_t a = keys[run.first], b = keys[run.first + (run.last - run.first) / 2],
                       c = keys[run.last - 1];
        const uint64_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        size_t below = run.first, above = run.last;
        for (size_t i = run.first; i < above;) {
            if (keys[i] < pivot)
                swapAt(i++, below++);
            else if (keys[i] > pivot)
                swapAt(i, --above);
            else
                ++i;
        }
        if (below - run.first > 1)
            runs.push_back({run.first, below, run.depth, true, run.splits - 1});
        if (run.last - above > 1)
            runs.push_back({above, run.last, run.depth, true, run.splits - 1});
        // Of equal keys, names that end within them are equal up to their ends, so the shorter
        // is a prefix of the longer (their lengths differ only where a name holds a zero byte).
        const size_t next = run.depth + sizeof(uint64_t);
        const size_t going =
            partition(below, above, [&](size_t i) { return nameOf(recs_[i]).size() <= next; });
        for (size_t length = run.depth, from = below; length < next && from < going; ++length)
            from =
                partition(from, going, [&](size_t i) { return nameOf(recs_[i]).size() == length; });
        if (above - going > 1)
            runs.push_back({going, above, next, false, splitsFor(above - going)});
    }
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
