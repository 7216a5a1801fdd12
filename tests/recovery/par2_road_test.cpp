/*
 * Takes one archive through its whole life with the real tool: a recovery set is created, the
 * archive is found good, damaged, found bad, repaired and found good again. Each step depends on
 * the one before, and the final bytes must equal the first ones.
 */
#include "damage_tools.h"
#include "file_utils.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "recovery_fixture.h"
#include "repair.h"
#include "verify.h"

#include <random>

namespace vd {
namespace {

// The whole road with the real par2cmdline on the PATH: create, verify, damage, verify, repair.
class Par2RoadTest : public test::RecoveryTest {
protected:
    void SetUp() override {
        RecoveryTest::SetUp();
        setenv("PATH", "/usr/bin:/bin", 1);
    }
};

TEST_F(Par2RoadTest, DamagedArchiveIsFoundAndRepairedByPar2cmdline) {
    const auto tool = FindPar2Tool();
    ASSERT_TRUE(tool) << "par2 is not installed";
    // The expected texts hold only if this tool was the one found.
    ASSERT_EQ(tool->kind, Par2ToolKind::Par2cmdline);

    std::string original(4000000, '\0');
    std::mt19937 random(42);
    for (char& c : original)
        c = static_cast<char>(random());
    // The space in the folder and the leading hyphen of the file name would break a command line
    // that is split at blanks or takes the name for an option.
    const std::string archive = dir.write("my backups/-data.zip", original);
    ASSERT_EQ(RunProgram(Par2CreateArgs(*tool, archive)).code(), 0);
    ASSERT_EQ(Par2FileName(archive), archive + ".par2");
    const RecoveryInputs inputs{archive, "", ""};

    Verify(ui, inputs, nullptr);
    EXPECT_EQ(ui.last().title, "Verification successful using the PAR Recovery record.");

    // Four hundredths of 4000000 bytes are 160000, the number in the message.
    DamageArchive(ui, archive, [] { return 7u; });
    EXPECT_EQ(ui.last().title, "Archive file has been successfully damaged (160000 chars)");
    ASSERT_NE(ReadFileToString(archive), original);

    Verify(ui, inputs, nullptr);
    EXPECT_EQ(ui.last().title, "Verification failed.\r\rRepair is possible");

    EXPECT_FALSE(Repair(ui, inputs));
    EXPECT_EQ(ui.last().title, "File was successfully repaired.");
    EXPECT_EQ(ReadFileToString(archive), original);

    Verify(ui, inputs, nullptr);
    EXPECT_EQ(ui.last().title, "Verification successful using the PAR Recovery record.");
    // The repaired archive is whole, so a second repair must stop after its own verification.
    Repair(ui, inputs);
    EXPECT_EQ(ui.last().title, "No need to repair.  Archive verifies OK.");
}

} // namespace
} // namespace vd
