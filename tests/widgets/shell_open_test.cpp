/*
 * Checks how ShellOpen sorts its argument into a local file, a folder or a web address, and what
 * it reports on failure. The fixture routes the file, http and https schemes to two recorders, so
 * a test reads the resulting URLs from files or web.
 */
#include "shell_open.h"
#include "temp_dir.h"
#include "test_objects.h"

#include <QDesktopServices>
#include <QDir>

#include <gtest/gtest.h>

namespace vd {
namespace {

// The desktop is replaced by recorders, so nothing is really opened.
class ShellOpenTest : public testing::Test {
protected:
    test::TempDir dir;
    test::UrlRecorder files, web;

    void SetUp() override {
        // Qt calls the handler by the slot name given as a string, so UrlRecorder must keep a slot
        // called open.
        QDesktopServices::setUrlHandler("file", &files, "open");
        QDesktopServices::setUrlHandler("https", &web, "open");
        QDesktopServices::setUrlHandler("http", &web, "open");
    }
    void TearDown() override {
        // The handlers are registered for the whole process, while the recorders end with the
        // fixture.
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
};

TEST_F(ShellOpenTest, FilesAndFoldersOpenAsLocalUrls) {
    const std::string file = dir.write("my archive.zip", "x");
    // The old text shows that a successful call clears the error.
    std::string error = "stale";
    EXPECT_TRUE(ShellOpen(file, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(ShellOpen(dir.path(), error));
    ASSERT_EQ(files.urls.size(), 2u);
    EXPECT_EQ(files.urls[0], QUrl::fromLocalFile(QString::fromStdString(file)));
    EXPECT_EQ(files.urls[1], QUrl::fromLocalFile(QString::fromStdString(dir.path())));

    // A relative name is taken from the working folder.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.path()));
    EXPECT_TRUE(ShellOpen("my archive.zip", error));
    // The working folder belongs to the whole process, so it is put back at once.
    QDir::setCurrent(previous);
    EXPECT_EQ(files.urls.back(), QUrl::fromLocalFile(QString::fromStdString(file)));
}

TEST_F(ShellOpenTest, AMissingFileIsReported) {
    std::string error;
    // A plain path, a file URL, a relative name and an empty name must all fail alike, without
    // reaching the desktop.
    for (const std::string& missing :
         {dir.file("missing.zip"), std::string("file://") + dir.file("missing.zip"),
          std::string("relative/missing"), std::string()}) {
        EXPECT_FALSE(ShellOpen(missing, error)) << missing;
        EXPECT_EQ(error, "File not found");
    }
    EXPECT_TRUE(files.urls.empty());
}

TEST_F(ShellOpenTest, WebAddressesOpenAsGiven) {
    std::string error;
    EXPECT_TRUE(ShellOpen("https://drive.example.com/folder?id=a b", error));
    EXPECT_TRUE(ShellOpen("www.example.com/x", error));
    ASSERT_EQ(web.urls.size(), 2u);
    EXPECT_EQ(web.urls[0].toString(), "https://drive.example.com/folder?id=a b");
    EXPECT_EQ(web.urls[1].toString(), "http://www.example.com/x");
    EXPECT_TRUE(files.urls.empty());
}

} // namespace
} // namespace vd
