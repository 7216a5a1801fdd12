/*
 * Tests the step that packs the collected files into a ZIP archive and reports to the user through
 * a fake interface that records each call. The tests fill a list of items, run the step and
 * compare the recorded statuses, messages and progress with the archive on disk. The order of
 * reports matters: errors of the add come first, then recovery files, then the count of files
 * added. One test uses many files to check that worker threads never touch the interface.
 */
#include "change_scan.h"
#include "fake_user_interface.h"
#include "temp_dir.h"
#include "zip_reader.h"
#include "zip_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

namespace vd {
namespace {

using test::FakeUserInterface;

// A half goes to the even neighbour: 1/8 is 12.5 and gives 12, 3/8 is 37.5 and gives 38, and 1/200
// is 0.5 and gives 0. A count of zero gives 0 instead of dividing.
TEST(ZipProgressPercent, RoundsHalvesToEven) {
    struct Case {
        size_t counter, count;
        int percent;
    } cases[] = {
        {1, 8, 12},  {3, 8, 38}, {5, 8, 62},  {7, 8, 88}, {1, 200, 0}, {3, 200, 2},
        {1, 3, 33},  {2, 3, 67}, {3, 3, 100}, {0, 5, 0},  {1, 0, 0},   {1, 400, 0}, // 0.25
        {3, 400, 1},                                                                // 0.75
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZipProgressPercent(c.counter, c.count), c.percent) << c.counter << "/" << c.count;
}

class ZipStepTest : public testing::Test {
protected:
    test::TempDir dir;
    FakeUserInterface ui;
    ZipStepInput input;

    // Only the name is set; the archive does not exist until the step, or a test, writes it.
    void SetUp() override { input.outputName = dir.file("out.zip"); }

    // Creates the file and queues it under the name the archive will store. The order of the calls
    // is the order of the entries.
    void collect(const std::string& relative, const std::string& content = "x") {
        input.collectedItems.push_back({RelativeName(dir.write(relative, content))});
    }
};

TEST_F(ZipStepTest, ReportsTheCountAndShowsProgress) {
    for (const char* name : {"data/a", "data/b", "data/c"})
        collect(name);
    // The empty braces mean no PAR2 step, which does no harm while input.recovery is off.
    EXPECT_EQ(RunZipStep(ui, input, {}).added, 3u);
    EXPECT_EQ(ui.statuses,
              (std::vector<std::string>{" Creating ZIP archive . . .",
                                        " Successfully added 3 files to ZIP archive"}));
    EXPECT_TRUE(ui.entries.empty());
    // One value per finished file: 1/3 is 33.3, 2/3 is 66.7 and rounds up, 3/3 is 100.
    EXPECT_EQ(ui.progress, (std::vector<int>{33, 67, 100}));
    // Once a file, and more while the writer waits for the workers.
    EXPECT_GE(ui.eventsProcessed, 3);
    EXPECT_FALSE(ui.progressVisible);
    auto entries = ListZipArchive(input.outputName);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, input.collectedItems[0].relativeName);
}

// The user interface of a window: every call must come on the thread that runs the job, never
// on the threads that compress.
class ThreadCheckingUserInterface : public FakeUserInterface {
public:
    void setProgress(int percent) override {
        // Collected with |= so that a later call on the right thread cannot wipe out an earlier
        // wrong one.
        calledElsewhere |= std::this_thread::get_id() != owner;
        FakeUserInterface::setProgress(percent);
    }
    void processEvents() override {
        calledElsewhere |= std::this_thread::get_id() != owner;
        FakeUserInterface::processEvents();
    }

    // Taken when the object is built, so it must be created on the thread that then runs the step.
    const std::thread::id owner = std::this_thread::get_id();
    bool calledElsewhere = false;
};

TEST_F(ZipStepTest, ProgressAndEventsComeOnTheJobsThreadWhileWorkersCompress) {
    std::string text;
    // About 60000 bytes that shrink a lot. The size in each line keeps the lines different.
    while (text.size() < 60000)
        text += "some text that deflates well, line " + std::to_string(text.size()) + "\n";
    std::string noise(60000, '\0');
    unsigned x = 1;
    // A simple generator with unsigned wraparound fills the bytes, always the same way. The upper
    // bits are used because the low bits of such a generator repeat quickly. The result hardly
    // compresses.
    for (char& c : noise)
        c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    const size_t count = 80;
    // Easy and hard files alternate, so workers finish at different times and progress could come
    // out of order if it followed them.
    for (size_t i = 0; i < count; ++i)
        collect("data/f" + std::to_string(i), i % 2 ? noise : text);
    ThreadCheckingUserInterface window;
    EXPECT_EQ(RunZipStep(window, input, {}).added, count);
    EXPECT_FALSE(window.calledElsewhere);
    ASSERT_EQ(window.progress.size(), count); // once a file, in order, to the end
    EXPECT_TRUE(std::is_sorted(window.progress.begin(), window.progress.end()));
    // 1/80 is 1.25 percent, shown as 1. Several files share a value, so the list is sorted but not
    // strictly rising.
    EXPECT_EQ(window.progress.front(), 1);
    EXPECT_EQ(window.progress.back(), 100);
    EXPECT_GE(window.eventsProcessed, static_cast<int>(count));
    EXPECT_EQ(window.statuses.back(), " Successfully added 80 files to ZIP archive");
    EXPECT_EQ(ListZipArchive(input.outputName).size(), count);
}

TEST_F(ZipStepTest, OneFileIsSingular) {
    collect("data/a");
    RunZipStep(ui, input, {});
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");
}

TEST_F(ZipStepTest, UnreadableFilesLowerTheCountAndAreNamed) {
    collect("data/a");
    // dir.file() gives a path without creating anything, so this item fails when it is opened.
    input.collectedItems.push_back({RelativeName(dir.file("data/vanished"))});
    EXPECT_EQ(RunZipStep(ui, input, {}).added, 1u);
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.entries[0].title, "1 file could not be read and was not added to the ZIP archive");
    // The message shows the full path, though the item holds the relative name, with the system's
    // reason behind it.
    EXPECT_EQ(ui.entries[0].text, dir.file("data/vanished") + " (No such file or directory)");
}

TEST_F(ZipStepTest, NothingAddedIsAFailure) {
    input.collectedItems = {{RelativeName(dir.file("gone1"))}, {RelativeName(dir.file("gone2"))}};
    EXPECT_EQ(RunZipStep(ui, input, {}).added, 0u);
    // The status is cleared, so "Creating ZIP archive" does not stay on screen after a failure.
    EXPECT_EQ(ui.statuses.back(), "");
    EXPECT_EQ(ui.messageTitles(),
              (std::vector<std::string>{
                  "Failed to add any files to the ZIP archive",
                  "2 files could not be read and were not added to the ZIP archive"}));
}

TEST_F(ZipStepTest, AWriteErrorIsReportedThenTheCount) {
    collect("data/a");
    // A file that is no ZIP archive stands at the output path, so the error comes from the archive
    // and not from an input file.
    dir.write("out.zip", "not a zip archive");
    EXPECT_EQ(RunZipStep(ui, input, {}).added, 0u);
    ASSERT_EQ(ui.entries.size(), 2u);
    EXPECT_EQ(ui.entries[0].title, "Error in Add; Fatal DLL Exception in mainunit");
    EXPECT_NE(ui.entries[0].text.find("out.zip"), std::string::npos) << ui.entries[0].text;
    EXPECT_EQ(ui.entries[1].title, "Failed to add any files to the ZIP archive");
    // The progress bar has to go away on the error path too.
    EXPECT_FALSE(ui.progressVisible);
}

TEST_F(ZipStepTest, RecoveryFilesComeAfterTheAddAndBeforeTheReport) {
    collect("data/a");
    input.recovery = true;
    std::vector<std::string> calls;
    Par2Step par2 = [&](UserInterface& u, const std::string& archive, const StopToken*) {
        calls.push_back(archive);
        // The archive can already be listed here, so it was finished before the step got its name.
        EXPECT_EQ(ListZipArchive(archive).size(), 1u);
        u.MessageOK("par2 says", "");
        return true;
    };
    EXPECT_FALSE(RunZipStep(ui, input, par2).recoveryFilesFailed);
    EXPECT_EQ(calls, std::vector<std::string>{input.outputName});
    EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{"par2 says"});
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");

    // Without a PAR2 step the user hears of it, and the archive is still reported.
    FakeUserInterface plain;
    // The archive from the run above is still there. Adding data/a again gives a count of 1, not
    // 2.
    EXPECT_TRUE(RunZipStep(plain, input, {}).recoveryFilesFailed);
    EXPECT_EQ(plain.messageTitles(),
              std::vector<std::string>{"Failed to create recovery files (.PAR2 files)"});
    EXPECT_EQ(plain.statuses.back(), " Successfully added 1 file to ZIP archive");

    // A failing step is an error of the add; the count still follows.
    FakeUserInterface failing;
    // The exception must not leave RunZipStep(): it becomes a message and sets
    // recoveryFilesFailed, while the added file still counts.
    EXPECT_TRUE(RunZipStep(failing, input,
                           [](UserInterface&, const std::string&, const StopToken*) -> bool {
                               // The lambda has no return statement, so without the written "->
                               // bool" its type would be void and it would not fit Par2Step.
                               throw std::runtime_error("boom");
                           })
                    .recoveryFilesFailed);
    EXPECT_EQ(failing.messageTitles(),
              std::vector<std::string>{"Error in Add; Fatal DLL Exception in mainunit"});
    EXPECT_EQ(failing.statuses.back(), " Successfully added 1 file to ZIP archive");
}

} // namespace
} // namespace vd
