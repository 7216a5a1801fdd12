/*
 * Checks how exit codes of the outside programs become message texts. The two PAR2 tools number
 * their results differently, so the tool's kind decides how a code is read: as a set of flags for
 * one, as a single outcome for the other. A failure gets a heading that depends on whether a
 * verification or a repair was run, and a success has none. The last test follows the texts into
 * the messages that are shown.
 */
#include "exit_messages.h"
#include "fake_user_interface.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

// Code 140 is 128 + 8 + 4: flag 8 gives the need for more blocks, 128 the possible repair, and
// both together add that repair may be possible. The pieces follow each other without a separator.
TEST(Par2jExitText, FlagsAreReadAsASetAndRunTogether) {
    struct Case {
        int code;
        const char* verify;
        const char* repair;
    };
    // What -1 gives, in which every bit is set. The texts for 1, 2 and 256 are absent, since those
    // codes count only when they stand alone.
    const char* allFlags = "Need more blocks to repairRepair failedRename, move, and/or restore is "
                           "possibleRejoin and/or reconstruct is possibleRepair is possibleRepair "
                           "may be possible";
    const std::string v = "Verification failed.\r\r";
    const std::string r = "Operation did not succeed.\r\r";
    // Code 4 has a text of its own only while no detail flag is set beside it, as 20, 36 and 68
    // show. Code 3 is not read as 1 and 2 together and gives no detail.
    const Case cases[] = {
        {0, "Verification was successful", "Operation was successful"},
        {1, "fatal error", "fatal error"},
        {2, "Cancel by c-key", "Cancel by c-key"},
        {4, "Input files are incomplete", "Input files are incomplete"},
        {132, "Repair is possible", "Repair is possible"},
        {140, "Need more blocks to repairRepair is possibleRepair may be possible",
         "Need more blocks to repairRepair is possibleRepair may be possible"},
        {20, "Repair failed", "Repair failed"},
        {36, "Rename, move, and/or restore is possible",
         "Rename, move, and/or restore is possible"},
        {68, "Rejoin and/or reconstruct is possible", "Rejoin and/or reconstruct is possible"},
        {256, "PAR files are incomplete", "PAR files are incomplete"},
        // Without flag 4 the detail flags say nothing.
        {8, "", ""},
        {3, "", ""},
        {136, "", ""},
        {-1, allFlags, allFlags},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Only code 0 goes without the heading here. A code without a text still gets the heading,
        // with nothing after it.
        const bool success = c.code == 0;
        EXPECT_EQ(Par2VerifyText(Par2ToolKind::Par2j, c.code), (success ? "" : v) + c.verify);
        EXPECT_EQ(Par2RepairText(Par2ToolKind::Par2j, c.code), (success ? "" : r) + c.repair);
    }
    // Code 16 alone is a success of its own, without the heading.
    EXPECT_EQ(Par2VerifyText(Par2ToolKind::Par2j, 16), "Repair Succeeded");
    EXPECT_EQ(Par2RepairText(Par2ToolKind::Par2j, 16), "Repair Succeeded");
}

TEST(Par2cmdlineExitText, OneOutcomePerCode) {
    // Codes 9 and 132 have no meaning for this tool and leave the heading alone, although 132 is a
    // possible repair for the other one. -1 stands for a program that did not start.
    const std::pair<int, const char*> cases[] = {
        {1, "Repair is possible"},
        {2, "Repair is not possible"},
        {3, "Invalid command line arguments"},
        {4, "Not enough critical data"},
        {5, "Repair failed"},
        {6, "File I/O error"},
        {7, "Logic error"},
        {8, "Out of memory"},
        {-1, "The PAR2 tool could not be started"},
        {9, ""},
        {132, ""},
    };
    for (const auto& [code, piece] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Par2VerifyText(Par2ToolKind::Par2cmdline, code),
                  std::string("Verification failed.\r\r") + piece);
        EXPECT_EQ(Par2RepairText(Par2ToolKind::Par2cmdline, code),
                  std::string("Operation did not succeed.\r\r") + piece);
    }
    EXPECT_EQ(Par2VerifyText(Par2ToolKind::Par2cmdline, 0), "Verification was successful");
    EXPECT_EQ(Par2RepairText(Par2ToolKind::Par2cmdline, 0), "Operation was successful");
}

// An unknown code still brings up a message, with an empty title, so the four calls must give four
// entries in the order they were made.
TEST(ExitMessages, ShowTheTextAsTheMessageTitleWithAnEmptyText) {
    test::FakeUserInterface ui;
    RarExitMessage(ui, 3);
    Par2VerifyMessage(ui, Par2ToolKind::Par2j, 4);
    Par2RepairMessage(ui, Par2ToolKind::Par2cmdline, 5);
    RarExitMessage(ui, -1);
    EXPECT_EQ(ui.messageTitles(),
              (std::vector<std::string>{"Invalid checksum. Data is damaged.",
                                        "Verification failed.\r\rInput files are incomplete",
                                        "Operation did not succeed.\r\rRepair failed", ""}));
    for (const auto& e : ui.entries) {
        EXPECT_EQ(e.text, "");
        EXPECT_EQ(e.caption, "");
    }
}

} // namespace
} // namespace vd
