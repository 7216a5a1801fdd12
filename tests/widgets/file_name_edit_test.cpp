/*
 * Checks which folder the file dialog would start in as the edit's text changes, and that a
 * caller's function overrides this. It also checks the button's hint after a change of kind.
 */
#include "file_name_edit.h"
#include "temp_dir.h"

#include <QAction>
#include <gtest/gtest.h>

#include <filesystem>

namespace vd {
namespace {

TEST(FileNameEdit, TheDialogStartsInTheTypedNamesFolderUnlessToldOtherwise) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    FileNameEdit edit;
    EXPECT_EQ(edit.kind(), FileNameEdit::Kind::OpenFile);
    EXPECT_EQ(edit.startFolder(), "");
    edit.setText(QString::fromStdString(dir.file("sub/archive.zip")));
    EXPECT_EQ(edit.startFolder().toStdString(), dir.file("sub"));
    // A typed name that is itself an existing folder is used as it is, not its parent.
    edit.setText(QString::fromStdString(dir.file("sub")));
    EXPECT_EQ(edit.startFolder().toStdString(), dir.file("sub"));

    edit.setStartFolder([] { return QString("/chosen"); });
    EXPECT_EQ(edit.startFolder(), "/chosen");
    edit.setKind(FileNameEdit::Kind::Folder);
    EXPECT_EQ(edit.browseAction()->toolTip(), "Choose a folder");
}

} // namespace
} // namespace vd
