#pragma once

#include "huge_pages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vd {

// One member of the base archive's listing. A record handed out by the catalogue views a name
// the catalogue holds, valid while the catalogue lives and is not cleared.
struct TFileRec {
    std::string_view fname; // relative name with native separators, as the archive stores it
    uint64_t size = 0;      // uncompressed size, all 64 bits
    double time = 0;        // stored local modification time as a day count
    // The modification time in UTC, whole seconds since 1970, where the archive recorded one.
    bool hasUtcTime = false;
    int64_t utcSeconds = 0;
};

// Compares names byte for byte (as unsigned bytes; a prefix sorts first): Linux file systems
// tell "Report.txt" from "REPORT.TXT", so the catalogue must too.
int CompareNames(std::string_view a, std::string_view b);

// The catalogue: the base archive's listing, sorted once by CompareNames and then searched for
// every file on disk. Names are kept together in large blocks, each after its length, and a
// record holds a pointer into them with the size and times: a base of a million members costs
// about its names plus 36 bytes a member, and 8 more while it is sorted.
class TMyRecList {
public:
    TMyRecList() = default;
    TMyRecList(const TMyRecList&) = delete;
    TMyRecList& operator=(const TMyRecList&) = delete;

    // Appends a record (copying the name); returns its index.
    size_t Add(const TFileRec& rec);
    void Clear();
    size_t Count() const { return recs_.size(); }
    // The bytes of all the names together.
    size_t NameBytes() const { return nameBytes_; }
    TFileRec Items(size_t index) const;
    TFileRec operator[](size_t index) const { return Items(index); }

    // Orders by CompareNames; records that compare equal keep no defined order.
    void Sort();

    // Whether a record of that name exists (the list must be sorted). index gets the position of
    // the first record whose name is not less than name, so of several equal names the first.
    bool FindBaseRecord(std::string_view name, size_t& index) const;

private:
    struct Record {
        const char* name; // after its length, a uint32_t
        uint64_t size;
        double time;
        int64_t utcSeconds; // noUtcTime when the archive recorded none
    };
    static constexpr int64_t noUtcTime = INT64_MIN;
    static std::string_view nameOf(const char* name);
    static std::string_view nameOf(const Record& rec) { return nameOf(rec.name); }
    const char* storeName(std::string_view name);

    // Both are filled once, with the whole listing of a base that may be large.
    std::vector<Record, HugePageAllocator<Record>> recs_;
    std::vector<std::vector<char, HugePageAllocator<char>>> blocks_;
    char* free_ = nullptr; // room left in the last block
    size_t freeSize_ = 0;
    size_t nameBytes_ = 0;
};

} // namespace vd
