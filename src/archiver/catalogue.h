#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// One member of the base archive's listing.
struct TFileRec {
    std::string fname; // relative name with native separators, as the archive stores it
    uint64_t size = 0; // uncompressed size, all 64 bits
    double time = 0;   // stored local modification time as a day count
};

// Compares names position by position with only the ASCII letters folded to upper case: the
// difference of the first differing (folded) bytes, else of the lengths. "Data/A.TXT" equals
// "data/a.txt"; accented letters of different case stay different.
int CompareNames(std::string_view a, std::string_view b);

// The catalogue: the base archive's listing, sorted once by CompareNames and then searched for
// every file on disk.
class TMyRecList {
public:
    // Appends a record; returns its index.
    size_t Add(TFileRec rec);
    void Clear();
    size_t Count() const { return recs_.size(); }
    const TFileRec& Items(size_t index) const { return recs_[index]; }
    const TFileRec& operator[](size_t index) const { return recs_[index]; }

    // Orders by CompareNames; records that compare equal keep no defined order.
    void Sort();

    // Whether a record of that name exists (the list must be sorted). index gets the position of
    // the first record whose name is not less than name, so of several equal names the first.
    bool FindBaseRecord(std::string_view name, size_t& index) const;

private:
    std::vector<TFileRec> recs_;
};

} // namespace vd
