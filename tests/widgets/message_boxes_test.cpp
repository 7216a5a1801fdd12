/*
 * Checks the message boxes without running them modally: a factory builds a box, the test reads
 * its properties, shows it where needed, clicks or presses a key, and asks ModalResultOf for the
 * answer. It also checks how MessageOwner picks the parent window from the current
 * MessageOwnerScope, the modal dialog in front and a fallback. The application display name is
 * shared by the whole process, so tests that expect it as a caption set it first.
 */
#include "message_boxes.h"
#include "user_interface.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vd {
namespace {

// Finds a label by the object name Qt gives it inside QMessageBox. The result is null when there
// is no such child, so the markup test asserts on it before using it.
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

    // An empty caption falls back to the application display name, and empty details stay empty.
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
    // The texts hold tags and an ampersand, which Qt's automatic format detection could take for
    // rich text; both labels must therefore be set to plain text explicitly.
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
    // Enter pressed in haste must not re-create, overwrite or damage anything.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));

    // Esc does not close the question; only a button answers it.
    box->show();
    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->clickedButton(), nullptr);
    // With no button clicked yet the result is mrCancel, so an unanswered question can't be
    // mistaken for a Yes or a No.
    EXPECT_EQ(ModalResultOf(*box), mrCancel);
    box->button(QMessageBox::No)->click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(ModalResultOf(*box), mrNo);
}

TEST(MessageBoxes, AQuestionCarriesTheCaptionItIsGiven) {
    auto box =
        CreateQueryYesNoBox("Damage \"/a/b.zip\" on purpose?", "", nullptr, "Damage Archive file");
    EXPECT_EQ(box->windowTitle(), "Damage Archive file");
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
}

TEST(MessageBoxes, EveryBoxIsWideEnoughForItsCaption) {
    const std::string caption = "A caption much longer than the short text of the box below it";
    // The caption is measured in the font Qt uses for sub-window title bars. The texts "OK" and
    // "Yes?" are far shorter than the caption, so only a width derived from the caption can pass.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    std::unique_ptr<QMessageBox> boxes[] = {
        CreateMessageOKBox("OK", "", caption),
        CreateQueryYesNoBox("Yes?", "", nullptr, caption),
    };
    for (auto& box : boxes) {
        box->show();
        EXPECT_GT(box->width(), metrics.horizontalAdvance(QString::fromStdString(caption)))
            << box->text().toStdString();
        box->hide();
    }
}

TEST(MessageBoxes, TheOwnerIsTheNamedWindowUnlessItOpenedTheModalDialogInFront) {
    QWidget main;
    main.show();
    QWidget find(&main, Qt::Dialog);
    find.show();
    QWidget other;
    other.show();
    EXPECT_EQ(MessageOwner(&other), &other) << "nothing active or modal: the fallback";
    {
        const MessageOwnerScope scope(&find);
        // The window named by the scope wins over the fallback passed in.
        EXPECT_EQ(MessageOwner(&other), &find);
        // A modal dialog the named window opened goes first; another one does not.
        QWidget notes(&find, Qt::Dialog);
        notes.setWindowModality(Qt::ApplicationModal);
        notes.show();
        EXPECT_EQ(MessageOwner(), &notes);
        // Hidden before the next dialog opens, so that the unrelated one is the only modal dialog
        // in front.
        notes.hide();
        QWidget stranger(nullptr, Qt::Dialog);
        stranger.setWindowModality(Qt::ApplicationModal);
        stranger.show();
        EXPECT_EQ(MessageOwner(), &find);
        stranger.hide();
        // A hidden named window is no owner.
        find.hide();
        EXPECT_EQ(MessageOwner(&other), &other);
    }
    // Shown again so that being hidden can't explain the fallback; only the end of the scope can.
    find.show();
    EXPECT_EQ(MessageOwner(&other), &other) << "the scope is over";
}

TEST(MessageBoxes, QueryYesNoCancel) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vardock"));
    struct Case {
        QMessageBox::StandardButton click; // NoButton: press Esc
        // Written as plain numbers to pin the values themselves: Yes gives 6, No gives 7, and both
        // Cancel and Esc give 2.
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
        // Yes is the default here, whereas the question without a Cancel button defaults to No.
        // Esc also differs: it closes this box and counts as Cancel.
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
