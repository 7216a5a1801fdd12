/*
 * Checks how the input of a window's controls is written to an INI file and read back. The Form
 * structure supplies a window with named controls, and the fixture points the settings at a file
 * in a temporary folder. Tests either save and compare the file's exact text, or store values
 * first and load them into a form. They settle which controls count, how names and values are
 * matched, what happens on invalid values and how another file is used.
 */
#include "control_settings.h"
#include "file_utils.h"
#include "temp_dir.h"
#include "test_objects.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace vd {
namespace {

// A window like the recovery tool's: fields, a check box, a label and buttons, some of them
// inside a group.
struct Form {
    QWidget window;
    // These pointers do not own the controls. Each has window or group as its Qt parent, and
    // destroying window deletes them all.
    QLineEdit* archiveed;
    QLineEdit* rarexeed;
    QLineEdit* pwed;
    QCheckBox* recursivecb;
    QSpinBox* countspin;

    Form() {
        window.setObjectName("Form1");
        auto* layout = new QVBoxLayout(&window);
        layout->setObjectName("layout");
        (new QLabel("Archive file (.ZIP or .RAR):", &window))->setObjectName("Label1");
        archiveed = new QLineEdit(&window);
        archiveed->setObjectName("archiveed");
        auto* group = new QWidget(&window);
        group->setObjectName("group");
        // Its parent is group and not the window, so saving and loading must descend into nested
        // widgets.
        rarexeed = new QLineEdit(group);
        rarexeed->setObjectName("rarexeed");
        pwed = new QLineEdit(&window);
        pwed->setObjectName("pwed");
        recursivecb = new QCheckBox("Recursive", &window);
        recursivecb->setObjectName("recursivecb");
        (new QPushButton("Verify", &window))->setObjectName("verifybtn");
        auto* show = new QPushButton("Show", &window);
        show->setObjectName("sSpeedButton1");
        countspin = new QSpinBox(&window);
        countspin->setObjectName("countspin");
        new QLineEdit(&window); // no name: not a component
    }
};

class ControlSettingsTest : public testing::Test {
protected:
    test::TempDir dir;
    TIniSettings ini;
    void SetUp() override { ini.setIniFileName(dir.file("Ruvelin.ini")); }
    std::string file() { return ReadFileToString(dir.file("Ruvelin.ini")); }
};

TEST_F(ControlSettingsTest, SavesTheUsersInputOfNamedControls) {
    Form form;
    form.archiveed->setText("/data/a.zip");
    form.rarexeed->setText("/usr/bin/rar");
    form.pwed->setText("secret");
    form.recursivecb->setChecked(true);
    SaveControls(ini, &form.window, {"text", "Checked"}, {"pwed"});
    // The label and the buttons have a text too, as has the check box, but none is written: just
    // what the user entered counts. The order follows the creation of the controls, with the one
    // in the group at the group's place, and property names keep the spelling passed by the
    // caller.
    EXPECT_EQ(file(), "[Form1]\n"
                      "archiveed.text=/data/a.zip\n"
                      "rarexeed.text=/usr/bin/rar\n"
                      "recursivecb.Checked=True\n");
}

TEST_F(ControlSettingsTest, IgnoredNamesCompareWithLetterCase) {
    Form form;
    form.pwed->setText("secret");
    SaveControls(ini, &form.window, {"text"}, {"PWED", "archiveed"});
    // "PWED" does not match pwed, so that field is saved, while the exact "archiveed" is left out.
    // An empty field is written with an empty value.
    EXPECT_EQ(file(), "[Form1]\n"
                      "rarexeed.text=\n"
                      "pwed.text=secret\n");
}

TEST_F(ControlSettingsTest, LoadsStoredValuesAndLeavesEmptyOnesAlone) {
    // Section and key differ in letter case from the object names, and the value must still be
    // found.
    ini.writestring("ArchiveEd.TEXT", "/data/b.zip", "form1");
    ini.writestring("rarexeed.text", "", "Form1");
    ini.writestring("recursivecb.checked", "false", "Form1");
    ini.writestring("countspin.value", "42", "Form1");
    Form form;
    form.rarexeed->setText("shown before");
    form.recursivecb->setChecked(true);
    // An empty stored value means nothing to restore, so rarexeed keeps the text it shows; the
    // "false" must clear the box that was ticked before.
    LoadControls(ini, &form.window, {"text", "checked", "value"}, {});
    EXPECT_EQ(form.archiveed->text(), "/data/b.zip");
    EXPECT_EQ(form.rarexeed->text(), "shown before");
    EXPECT_FALSE(form.recursivecb->isChecked());
    EXPECT_EQ(form.countspin->value(), 42);
}

TEST_F(ControlSettingsTest, AnInvalidValueFailsAfterTheEarlierPropertiesWereSet) {
    ini.writestring("archiveed.text", "/data/new.zip", "Form1");
    ini.writestring("recursivecb.checked", "yes", "Form1");
    Form form;
    try {
        LoadControls(ini, &form.window, {"text", "checked"}, {});
        FAIL() << "an invalid Boolean was accepted";
    } catch (const PropertyConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("recursivecb.checked"), std::string::npos) << e.what();
    }
    // Loading is not undone on failure: what was set before the invalid value stays set, so a
    // caller that catches the error has a partly loaded form.
    EXPECT_EQ(form.archiveed->text(), "/data/new.zip");

    ini.writestring("recursivecb.checked", "", "Form1");
    // A number followed by other characters must fail as a whole instead of being read as 12.
    ini.writestring("countspin.value", "12abc", "Form1");
    EXPECT_THROW(LoadControls(ini, &form.window, {"value"}, {}), PropertyConvertError);
}

TEST_F(ControlSettingsTest, EnumerationsAndFlagsByTheirNames) {
    // A plain QObject serves as the form here, so the functions must not require a widget.
    QObject form;
    form.setObjectName("Form1");
    auto* align = new test::AlignmentControl(&form);
    align->setObjectName("align");
    align->setSide(test::AlignmentControl::RightSide);
    auto* border = new test::BorderControl(&form);
    border->setObjectName("border");
    border->setEdges(test::BorderControl::Top | test::BorderControl::Left);
    SaveControls(ini, &form, {"side", "edges"}, {});
    EXPECT_EQ(file(), "[Form1]\nalign.side=RightSide\nborder.edges=Top,Left\n");

    // Both values are changed after saving, so the checks below can succeed only if loading
    // restores them.
    align->setSide(test::AlignmentControl::LeftSide);
    border->setEdges({});
    LoadControls(ini, &form, {"side", "edges"}, {});
    EXPECT_EQ(align->side(), test::AlignmentControl::RightSide);
    EXPECT_EQ(border->edges(), test::BorderControl::Top | test::BorderControl::Left);

    ini.writestring("align.side", "Middle", "Form1");
    EXPECT_THROW(LoadControls(ini, &form, {"side"}, {}), PropertyConvertError);
}

TEST_F(ControlSettingsTest, AnotherFileCanBeUsed) {
    Form form;
    form.archiveed->setText("/data/c.zip");
    const std::string other = dir.file("other.ini");
    // The call takes the settings object but names another file. The settings' own file must not
    // even be created by it.
    SaveControlsToFile(ini, other, &form.window, {"text"}, {"rarexeed", "pwed"});
    EXPECT_EQ(ReadFileToString(other), "[Form1]\narchiveed.text=/data/c.zip\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Ruvelin.ini")));

    Form loaded;
    LoadControlsFromFile(ini, other, &loaded.window, {"text"}, {});
    EXPECT_EQ(loaded.archiveed->text(), "/data/c.zip");

    // An open IniFile can be passed as the target too, and the value can be read back through the
    // same object.
    IniFile third(dir.file("third.ini"));
    SaveControls(ini, &form.window, {"text"}, {"rarexeed", "pwed"}, &third);
    EXPECT_EQ(third.ReadString("Form1", "archiveed.text", ""), "/data/c.zip");
}

} // namespace
} // namespace vd
