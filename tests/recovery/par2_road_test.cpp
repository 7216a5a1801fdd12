#include "damage_tools.h"
#include "file_utils.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "recovery_fixture.h"
#include "repair.h"
#include "verify.h"

#include <filesystem>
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

// Small archives get blocks larger than par2cmdline's own (4 bytes for the smallest here, in sets
// of 0.6 to 1.2 MB): the set stays small, and still mends the damage command's run and a few
// scattered bad bytes. 443,965 bytes in 4 KiB blocks would be too few blocks for that run.
TEST_F(Par2RoadTest, SmallArchivesGetSmallSetsThatStillMendTheirDamage) {
    const auto tool = FindPar2Tool();
    ASSERT_TRUE(tool) << "par2 is not installed";
    struct Case {
        size_t size;
        uint64_t maxSetBytes;
    };
    const Case cases[] = {{5162, 25000}, {51620, 29000}, {443965, 56000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string original(c.size, '\0');
        std::mt19937 random(static_cast<unsigned>(c.size));
        for (char& ch : original)
            ch = static_cast<char>(random());
        const std::string archive = dir.write(std::to_string(c.size) + ".zip", original);
        ASSERT_EQ(RunProgram(Par2CreateArgs(*tool, archive)).code(), 0);
        uint64_t setBytes = 0;
        for (const std::string& file : ExistingPar2Set(archive))
            setBytes += std::filesystem::file_size(file);
        EXPECT_LE(setBytes, c.maxSetBytes);

        const RecoveryInputs inputs{archive, "", ""};
        auto expectRepaired = [&](const char* damage) {
            SCOPED_TRACE(damage);
            // Compared as a whole: the bytes of a failure say nothing.
            ASSERT_TRUE(ReadFileToString(archive) != original) << "not damaged";
            EXPECT_FALSE(Repair(ui, inputs));
            EXPECT_EQ(ui.last().title, "File was successfully repaired.");
            EXPECT_TRUE(ReadFileToString(archive) == original) << "not mended";
            std::filesystem::remove(archive + ".1");
        };
        DamageArchive(ui, archive, [] { return 7u; });
        expectRepaired("the damage command's run");
        std::string scattered = original;
        for (const size_t at : {c.size / 4, c.size / 2, c.size * 3 / 4})
            scattered[at] = static_cast<char>(scattered[at] ^ 0x21);
        WriteStringToFile(archive, scattered);
        expectRepaired("three scattered bytes");
    }
}

} // namespace
} // namespace vd
