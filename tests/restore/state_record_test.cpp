/*
 * Checks that a state record survives encoding and decoding, and that bytes which do not form a
 * good record are refused. sample() supplies a record with awkward values and expectSame()
 * compares two records field by field. Records are encoded in two ways, by EncodeStateRecord from
 * a finished record and by StateRecordEncoder from entries added one at a time, and both results
 * are read back through DecodeStateRecord.
 */
#include "state_record.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

StateRecord sample() {
    StateRecord r;
    r.jobTime = 1718798400;
    r.kind = StateJobKind::Incremental;
    r.searchPath = "/home/me";
    r.archiveName = "/backup/20240619 home incremental.zip";
    // These values would expose a lossy encoding: a name holding a byte that is not valid UTF-8
    // and a line break, a time before 1970, and a link whose size, 8, is the length of its target.
    r.entries = {
        {"home/me/a.txt", StateEntryType::File, 5, 1718790000, 123456789, 0644, ""},
        {"home/me/caf\xe9\nline", StateEntryType::File, 0, -5, 0, 0600, ""},
        {"home/me/sub", StateEntryType::Folder, 0, 1718790001, 0, 0755, ""},
        {"home/me/link", StateEntryType::Link, 8, 1718790002, 7, 0777, "../a.txt"},
    };
    r.leftOut = {{"/home/me/pipe", "a FIFO (named pipe), not a file"}};
    return r;
}

void expectSame(const StateRecord& a, const StateRecord& b) {
    EXPECT_EQ(a.jobTime, b.jobTime);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.searchPath, b.searchPath);
    EXPECT_EQ(a.archiveName, b.archiveName);
    // A different count ends this helper here, because the loop below indexes b by the size of a.
    // The calling test still goes on.
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const StateEntry& x = a.entries[i];
        const StateEntry& y = b.entries[i];
        EXPECT_EQ(x.path, y.path);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.size, y.size);
        EXPECT_EQ(x.mtimeSeconds, y.mtimeSeconds);
        EXPECT_EQ(x.mtimeNanoseconds, y.mtimeNanoseconds);
        EXPECT_EQ(x.mode, y.mode);
        EXPECT_EQ(x.linkTarget, y.linkTarget);
    }
    EXPECT_EQ(a.leftOut, b.leftOut);
}

TEST(StateRecord, ReadsBackEveryFieldAndIsCompressed) {
    const StateRecord r = sample();
    const std::string bytes = EncodeStateRecord(r);
    EXPECT_EQ(bytes.substr(0, 8), "VDSTATE1");
    expectSame(DecodeStateRecord(bytes), r);

    StateRecord many = r;
    for (int i = 0; i < 10000; ++i)
        many.entries.push_back({"home/me/folder/file" + std::to_string(i) + ".txt",
                                StateEntryType::File, 1000, 1718790000, 0, 0644, ""});
    // The added names have 24 to 27 characters each, so a limit of 10 bytes per entry cannot be
    // met by storing them plainly.
    EXPECT_LT(EncodeStateRecord(many).size(), 10000u * 10); // well under the names' size
}

// A job encodes its record while the archive is written, and again if the writing left out more
// than the scan: the second encoding names the new list and the entries stay whole.
TEST(StateRecord, TheEncoderEncodesAgainWithAnotherLeftOutList) {
    StateRecord r = sample();
    StateRecordEncoder encoder(r.kind, r.searchPath, r.archiveName);
    encoder.Reserve(1, 1); // too little room: the record grows as entries come
    for (const StateEntry& e : r.entries)
        encoder.Add(
            {e.path, e.type, e.size, e.mtimeSeconds, e.mtimeNanoseconds, e.mode, e.linkTarget});
    r.leftOut.clear();
    expectSame(DecodeStateRecord(encoder.Encode(r.jobTime, r.leftOut)), r);
    r.jobTime += 60;
    r.leftOut = {{"/home/me/pipe", "a FIFO (named pipe), not a file"},
                 {"/home/me/gone.txt", "it was deleted while the archive was written"}};
    expectSame(DecodeStateRecord(encoder.Encode(r.jobTime, r.leftOut)), r);
    // A shorter list after a longer one shows whether the earlier encoding left anything behind in
    // the encoder.
    r.leftOut.pop_back();
    expectSame(DecodeStateRecord(encoder.Encode(r.jobTime, r.leftOut)), r);
}

TEST(StateRecord, DamagedInputsAreErrorsNeverCrashes) {
    const std::string good = EncodeStateRecord(sample());
    std::string flipped = good;
    // Byte 20 lies beyond the eight-byte signature, so the start still looks right and the damage
    // has to be noticed further on.
    flipped[20] = static_cast<char>(flipped[20] ^ 0x55);
    std::string hugeLength = good;
    hugeLength[11] = static_cast<char>(0x7f); // a payload length far over the cap
    const std::string newer = "VDSTATE2" + good.substr(8);
    for (const std::string& bad : {std::string(), std::string("VDSTATE1"), good.substr(0, 20),
                                   flipped, hugeLength, newer, std::string("PK\x03\x04 not one")})
        EXPECT_THROW(DecodeStateRecord(bad), StateRecordError) << bad.size();
}

} // namespace
} // namespace vd
