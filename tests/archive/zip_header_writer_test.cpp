#include "temp_dir.h"
#include "zip_central_directory.h"
#include "zip_header_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vd {
namespace {

constexpr uint64_t GiB = uint64_t{1} << 30;

// A central directory beyond what the classic records hold (more than 65,534 members, offsets and
// sizes from 4 GiB on) is written with ZIP64's fields and end records, and both our reader and
// libzip read back what went in. The archive is a sparse file: only its directory is written, at
// the offset it names.
TEST(ZipHeaderWriter, DirectoriesBeyondTheClassicLimitsUseZip64) {
    struct Case {
        const char* what;
        size_t count;
        uint64_t firstOffset, offsetStep, bigSize;
        bool zip64End;
    };
    const std::vector<Case> cases = {
        {"classic", 3, 0, 1000, 0, false},
        {"many members", 70000, 0, 10, 0, true},
        {"far offsets and large members", 3, 5 * GiB, 7 * GiB, 6 * GiB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (size_t i = 0; i < c.count; ++i)
            names.push_back("member " + std::to_string(i));
        std::vector<ZipHeaderFields> members;
        for (size_t i = 0; i < c.count; ++i) {
            ZipHeaderFields f;
            f.name = names[i];
            f.method = 8;
            f.crc = static_cast<uint32_t>(i * 2654435761u);
            f.size = i == 1 && c.bigSize ? c.bigSize : 100 + i;
            f.compressedSize = i == 1 && c.bigSize ? c.bigSize - GiB : 50 + i;
            f.localOffset = c.firstOffset + i * c.offsetStep;
            f.mode = 0100644;
            SetZipMemberTime(f, 1700000000);
            members.push_back(f);
        }
        const uint64_t directoryOffset = c.firstOffset + c.count * c.offsetStep;
        std::vector<unsigned char> directory;
        for (const ZipHeaderFields& f : members)
            AppendZipCentralHeader(directory, f);
        const uint64_t directorySize = directory.size();
        AppendZipDirectoryEnd(directory, c.count, directoryOffset, directorySize);
        EXPECT_EQ(directory.size() - directorySize, c.zip64End ? 22u + 56u + 20u : 22u);

        test::TempDir dir;
        const std::string archive = dir.file("sparse.zip");
        const int fd = open(archive.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(directoryOffset)), 0);
        ASSERT_EQ(
            pwrite(fd, directory.data(), directory.size(), static_cast<off_t>(directoryOffset)),
            static_cast<ssize_t>(directory.size()));
        const auto records = ReadZipCentralDirectory(fd);
        close(fd);
        ASSERT_TRUE(records.has_value());
        ASSERT_EQ(records->size(), c.count);
        for (size_t i : {size_t{0}, size_t{1}, c.count - 1}) {
            SCOPED_TRACE(i);
            EXPECT_EQ((*records)[i].name, names[i]);
            EXPECT_EQ((*records)[i].crc, members[i].crc);
            EXPECT_EQ((*records)[i].size, members[i].size);
            EXPECT_EQ((*records)[i].compressedSize, members[i].compressedSize);
            EXPECT_EQ((*records)[i].localOffset, members[i].localOffset);
        }

        int error = 0;
        zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(za, nullptr) << error;
        EXPECT_EQ(zip_get_num_entries(za, 0), static_cast<zip_int64_t>(c.count));
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, 1, 0, &st), 0);
        EXPECT_STREQ(st.name, names[1].c_str());
        EXPECT_EQ(st.size, members[1].size);
        EXPECT_EQ(st.comp_size, members[1].compressedSize);
        zip_discard(za);
    }
}

// DOS date-times begin in 1980 and end in 2107: times outside are stored as the nearest end
// (a later year would overflow into the other fields), while the extended timestamp keeps every
// time it can hold. Times inside are covered by the writer's tests.
TEST(ZipHeaderWriter, MemberTimesOutsideTheDosRange) {
    struct Case {
        time_t mtime;
        uint32_t dosDateTime;
        bool hasUtcTime;
    };
    const uint32_t first = (1u << 21) | (1u << 16);
    const uint32_t last = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    const std::vector<Case> cases = {
        {-20000000, first, true},
        {static_cast<time_t>(5000000000), last, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mtime);
        ZipHeaderFields f;
        SetZipMemberTime(f, c.mtime);
        EXPECT_EQ(f.dosDateTime, c.dosDateTime);
        EXPECT_EQ(f.hasUtcTime, c.hasUtcTime);
    }
}

} // namespace
} // namespace vd
