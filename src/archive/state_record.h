#pragma once

#include "huge_pages.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// The state record: beside every archive a job writes, the tree as that job saw it, so that a
// restore can rebuild any day's tree exactly (files deleted by then stay deleted, empty folders,
// links and permission bits come back). The archive itself stays a plain ZIP or RAR archive.
//
// File format, version 1: the 8 bytes "VDSTATE1", the payload's length as 4 bytes
// (little-endian), then the payload as one zlib stream. The payload, integers little-endian,
// text as a 4-byte length and its bytes:
//   job time (8, UTC seconds), kind (1: 0 base, 1 incremental, 2 an incremental job that found
//   nothing new and wrote no archive), search path, archive name,
//   entry count (4), then per entry: type (1: 0 file, 1 folder, 2 link), relative name (as the
//   archive stores it, a folder without trailing separator), size (8), modification time (8
//   seconds, 4 nanoseconds), mode (4: the permission bits), link target;
//   left-out count (4), then per path: the path, the reason.

// The suffix the record's name adds to its archive's name.
inline constexpr std::string_view StateRecordSuffix = ".vdstate";

enum class StateEntryType : uint8_t { File = 0, Folder = 1, Link = 2 };

struct StateEntry {
    std::string path; // relative name: the absolute path without its leading separator
    StateEntryType type = StateEntryType::File;
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;
    uint32_t mtimeNanoseconds = 0;
    uint32_t mode = 0; // permission bits (07777)
    std::string linkTarget;
};

struct StateLeftOut {
    std::string path;
    std::string reason;
    bool operator==(const StateLeftOut&) const = default;
};

enum class StateJobKind : uint8_t { Base = 0, Incremental = 1, Unchanged = 2 };

struct StateRecord {
    int64_t jobTime = 0; // UTC seconds
    StateJobKind kind = StateJobKind::Base;
    std::string searchPath;
    std::string archiveName;
    std::vector<StateEntry> entries;
    std::vector<StateLeftOut> leftOut;
};

// A record that cannot be read: damaged, cut short, of another version, or too large.
class StateRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the encoder takes of an entry; it copies the names.
struct StateEntryView {
    std::string_view path;
    StateEntryType type = StateEntryType::File;
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;
    uint32_t mtimeNanoseconds = 0;
    uint32_t mode = 0;
    std::string_view linkTarget;
};

// Encodes a record entry by entry, as a scan takes them, without holding the entries: the record
// of a large tree costs only its encoded bytes, not an object and a name of its own for each.
class StateRecordEncoder {
public:
    StateRecordEncoder(StateJobKind kind, std::string_view searchPath,
                       std::string_view archiveName);
    // Room for this many entries with this many bytes of names in all, ahead of their adding.
    void Reserve(size_t entries, size_t nameBytes);
    void Add(const StateEntryView& entry);
    // The job's kind, when it turns out another than the encoder was made with.
    void SetKind(StateJobKind kind);
    // The record file's bytes, with the entries added and these paths left out. May be called
    // again with another list; entries are all added before the first call.
    std::string Encode(int64_t jobTime, const std::vector<StateLeftOut>& leftOut);

private:
    void append(const void* data, size_t n);
    void text(std::string_view s);

    // The payload: the fields, the entries, then the left-out paths of the last Encode.
    std::vector<char, HugePageAllocator<char>> payload_;
    size_t countAt_ = 0;    // where the entry count goes
    size_t entriesEnd_ = 0; // where the entries end, once Encode has added to them
    uint32_t count_ = 0;
};

std::string EncodeStateRecord(const StateRecord& record);
// Throws StateRecordError. The payload is capped (1 GiB), and every count is checked against
// the bytes left before anything is allocated for it.
StateRecord DecodeStateRecord(std::string_view bytes);

// The record file of an archive: its name plus StateRecordSuffix.
std::string StateRecordPath(const std::string& archivePath);
// Reads a record file (throws StateRecordError, also when it cannot be read).
StateRecord ReadStateRecordFile(const std::string& path);

} // namespace vd
