#include "message_boxes.h"
#include "user_interface.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vd {
namespace {

QLabel* label(QMessageBox& box, const char* name) {
    return box.findChild<QLabel*>(QLatin1String(name));
}

TEST(MessageBoxes, MessageOK) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vardock"));
    auto box = CreateMessageOKBox("Base archive created", "12 files added.", "Done");
    EXPECT_EQ(box->windowTitle(), "Done");
    EXPECT_EQ(box->text(), "Base archive created");
    EXPECT_EQ(box->informativeText(), "12 files added.");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);

    auto untitled = CreateMessageOKBox("Only a title", "", "");
    EXPECT_EQ(untitled->windowTitle(), "Vardock");
    EXPECT_EQ(untitled->informativeText(), "");
}

TEST(MessageBoxes, ErrorBoxHasTheErrorIconAndTheApplicationsCaption) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ruvelin"));
    auto box = CreateErrorBox("Cannot open file \"/a/data.zip.PAR2\".");
    EXPECT_EQ(box->windowTitle(), "Ruvelin");
    EXPECT_EQ(box->text(), "Cannot open file \"/a/data.zip.PAR2\".");
    EXPECT_EQ(box->informativeText(), "");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

TEST(MessageBoxes, TextsAreNeverTakenForMarkup) {
    auto box = CreateMessageOKBox("<b>a.zip</b>", "<i>x</i> & <y>", "");
    box->show();
    ASSERT_NE(label(*box, "qt_msgbox_label"), nullptr);
    ASSERT_NE(label(*box, "qt_msgbox_informativelabel"), nullptr);
    EXPECT_EQ(label(*box, "qt_msgbox_label")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label(*box, "qt_msgbox_informativelabel")->textFormat(), Qt::PlainText);
    box->hide();
}

TEST(MessageBoxes, QueryYesNo) {
    auto box = CreateQueryYesNoBox("Create the folder?", "/backup does not exist.");
    EXPECT_EQ(box->windowTitle(), "Verify");
    EXPECT_EQ(box->text(), "Create the folder?");
    EXPECT_EQ(box->informativeText(), "/backup does not exist.");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));

    // Esc does not close the question; only a button answers it.
    box->show();
    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->clickedButton(), nullptr);
    EXPECT_EQ(ModalResultOf(*box), mrCancel);
    box->button(QMessageBox::No)->click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(ModalResultOf(*box), mrNo);
}

TEST(MessageBoxes, QueryYesNoCancel) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vardock"));
    struct Case {
        QMessageBox::StandardButton click; // NoButton: press Esc
        int result;
    } cases[] = {{QMessageBox::Yes, 6},
                 {QMessageBox::No, 7},
                 {QMessageBox::Cancel, 2},
                 {QMessageBox::NoButton, 2}};
    for (const auto& c : cases) {
        auto box = CreateQueryYesNoCancelBox("New profile name has been detected", "");
        EXPECT_EQ(box->windowTitle(), "Verify");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        box->show();
        if (c.click == QMessageBox::NoButton)
            QTest::keyClick(box.get(), Qt::Key_Escape);
        else
            box->button(c.click)->click();
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(ModalResultOf(*box), c.result) << c.click;
    }
}

} // namespace
} // namespace vd
