#include "file_utils.h"
#include "temp_dir.h"
#include "write_marker.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace vd {
namespace {

class WriteMarkerTest : public testing::Test {
protected:
    test::TempDir dir;
    const std::string archive = dir.file("backup/base.zip");
    const std::string temporary = archive + ".Ab12Cd";

    WriteMarkerTest() { dir.write("backup/base.zip", "the archive as it was"); }

    // A writer that made its temporary file and was killed before it ended.
    void killedWriter() {
        const pid_t child = fork();
        if (child == 0) {
            WriteMarker marker(archive);
            WriteStringToFile(temporary, "half an archive");
            marker.NoteTemporary();
            _exit(0); // as a kill would: the marker's destructor never runs
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(fs::exists(WriteMarkerPath(archive)));
    }
};

TEST_F(WriteMarkerTest, TheNextWriterRemovesWhatAKilledOneLeft) {
    const std::string older = dir.write("backup/base.zip.Zz99Zz", "not ours: there before");
    killedWriter();
    EXPECT_EQ(RemoveAbandonedWrite(archive), temporary);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(WriteMarkerPath(archive)));
    EXPECT_TRUE(fs::exists(older));
    EXPECT_EQ(ReadFileToString(archive), "the archive as it was");
    EXPECT_EQ(RemoveAbandonedWrite(archive), "");
}

TEST_F(WriteMarkerTest, AFileTheWriterDidNotMakeIsNeverRemoved) {
    killedWriter();
    // Replaced since: another file under the same name (the first one still held elsewhere, so
    // that the new one cannot get its inode).
    fs::rename(temporary, dir.file("held"));
    WriteStringToFile(temporary, "somebody else's");
    EXPECT_EQ(RemoveAbandonedWrite(archive), "");
    EXPECT_EQ(ReadFileToString(temporary), "somebody else's");
    EXPECT_FALSE(fs::exists(WriteMarkerPath(archive)));

    // A marker naming anything but the archive's own temporary name.
    const std::string victim = dir.write("victim", "precious");
    WriteStringToFile(WriteMarkerPath(archive), "1\nx\n1\n../victim\n");
    EXPECT_EQ(RemoveAbandonedWrite(archive), "");
    EXPECT_TRUE(fs::exists(victim));
}

TEST_F(WriteMarkerTest, ARunningWriteIsLeftAloneAndItsMarkerGoesWithIt) {
    {
        WriteMarker marker(archive);
        WriteStringToFile(temporary, "being written");
        marker.NoteTemporary();
        EXPECT_EQ(RemoveAbandonedWrite(archive), "");
        EXPECT_TRUE(fs::exists(temporary));
        EXPECT_TRUE(fs::exists(WriteMarkerPath(archive)));
    }
    EXPECT_FALSE(fs::exists(WriteMarkerPath(archive)));
}

} // namespace
} // namespace vd
