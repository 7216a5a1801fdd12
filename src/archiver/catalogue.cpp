#include "catalogue.h"

#include <algorithm>

namespace vd {

namespace {

inline int fold(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

} // namespace

int CompareNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (d != 0)
            return d;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

size_t TMyRecList::Add(TFileRec rec) {
    recs_.push_back(std::move(rec));
    return recs_.size() - 1;
}

void TMyRecList::Clear() {
    recs_.clear();
    recs_.shrink_to_fit();
}

void TMyRecList::Sort() {
    std::sort(recs_.begin(), recs_.end(), [](const TFileRec& x, const TFileRec& y) {
        return CompareNames(x.fname, y.fname) < 0;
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
        int c = CompareNames(recs_[mid].fname, name);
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
