/*
 * Drives QtUserInterface through its real modal calls. Since such a call blocks until the box is
 * answered, each test first queues an answer with answerNextBox, which runs inside the box's own
 * event loop, records the box in a BoxSeen and then closes it. The remaining tests check which
 * window owns a box, how status and progress reach the bars, and that pending events are run.
 */
#include "qt_user_interface.h"

#include "message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vd {
namespace {

// Answers the next modal message box once it is open, and records how it looked.
struct BoxSeen {
    QString caption;
    QString text;
    QWidget* owner = nullptr;
};

// Must be called before the call that opens the box, because the zero timer fires only once an
// event loop runs. The timer keeps a reference to seen, which therefore has to live until the box
// has been answered.
void answerNextBox(std::function<void(QMessageBox&)> answer, BoxSeen& seen) {
    QTimer::singleShot(0, [answer = std::move(answer), &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box open";
        // Copied before answering, since the box may no longer exist once the modal call has
        // returned.
        seen = {box->windowTitle(), box->text(), box->parentWidget()};
        answer(*box);
    });
}

// Makes an answer for answerNextBox. The button has to be one the expected box offers, because the
// looked-up pointer is used directly.
std::function<void(QMessageBox&)> click(QMessageBox::StandardButton button) {
    return [button](QMessageBox& box) { box.button(button)->click(); };
}

TEST(QtUserInterface, QuestionsAndMessagesReturnTheUsersAnswer) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ruvelin"));
    QtUserInterface ui;
    BoxSeen seen;

    answerNextBox(click(QMessageBox::Ok), seen);
    ui.MessageOK("Archive is OK", "");
    EXPECT_EQ(seen.caption, "Ruvelin");
    EXPECT_EQ(seen.text, "Archive is OK");

    answerNextBox(click(QMessageBox::Yes), seen);
    EXPECT_TRUE(ui.QueryYesNo("Overwrite?", "The file exists."));
    EXPECT_EQ(seen.caption, "Verify");
    answerNextBox(click(QMessageBox::No), seen);
    EXPECT_FALSE(ui.QueryYesNo("Overwrite?", ""));

    answerNextBox(click(QMessageBox::No), seen);
    EXPECT_EQ(ui.QueryYesNoCancel("Save?", ""), mrNo);
    answerNextBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, seen);
    EXPECT_EQ(ui.QueryYesNoCancel("Save?", ""), mrCancel);
    answerNextBox(click(QMessageBox::Yes), seen);
    EXPECT_EQ(ui.QueryYesNoCancel("Save?", ""), mrYes);
}

TEST(QtUserInterface, AWindowsOwnQuestionCarriesItsCaption) {
    QtUserInterface ui;
    BoxSeen seen;
    answerNextBox(click(QMessageBox::Yes), seen);
    EXPECT_TRUE(QueryYesNoCaptioned(ui, "Damage PAR2 file", "Damage \"a.par2\" on purpose?", ""));
    EXPECT_EQ(seen.caption, "Damage PAR2 file");
    // Return presses the default button, so a false result shows that No is the default for
    // captioned questions too.
    answerNextBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, seen);
    EXPECT_FALSE(QueryYesNoCaptioned(ui, "Damage PAR2 file", "Damage?", "")) << "No is the default";
}

TEST(QtUserInterface, BoxesOpenInFrontOfTheWindowThatAsked) {
    QWidget main;
    auto* status = new QStatusBar(&main);
    main.show();
    QWidget find(&main, Qt::Dialog);
    find.show();
    // Only the status bar is handed over; its window, main, is what the last check expects as
    // owner.
    QtUserInterface ui(status);
    BoxSeen seen;
    // The question just answered may still count as active, or nothing at all: the named
    // window's next box belongs to it all the same.
    {
        const MessageOwnerScope scope(&find);
        answerNextBox(click(QMessageBox::Yes), seen);
        EXPECT_TRUE(ui.QueryYesNo("Item not found. Start again at the beginning?", ""));
        EXPECT_EQ(seen.owner, &find);
        answerNextBox(click(QMessageBox::Ok), seen);
        ui.MessageOK("Could not find \"x\"", "");
        EXPECT_EQ(seen.owner, &find);
    }
    // Without a scope and with no window active, the window of the status bar.
    if (!QApplication::activeWindow()) {
        answerNextBox(click(QMessageBox::Ok), seen);
        ui.MessageOK("Done", "");
        EXPECT_EQ(seen.owner, &main);
    }
}

TEST(QtUserInterface, StatusAndProgressGoToTheWindowsBars) {
    QWidget window;
    auto* status = new QStatusBar(&window);
    auto* progress = new QProgressBar(&window);
    // Starts at 10 so that the maximum of 100 seen below must come from the constructor.
    progress->setRange(0, 10);
    QtUserInterface ui(status, progress);
    EXPECT_EQ(progress->maximum(), 100);

    ui.setStatus(" Searching . . .");
    EXPECT_EQ(status->currentMessage(), " Searching . . .");
    ui.setProgressVisible(false);
    // The window is never shown, so isVisible would be false either way; isHidden tells the
    // explicit hide from the explicit show.
    EXPECT_TRUE(progress->isHidden());
    ui.setProgressVisible(true);
    EXPECT_FALSE(progress->isHidden());
    ui.setProgress(40);
    EXPECT_EQ(progress->value(), 40);

    // Bars that are gone (or never given) are left out without harm.
    delete status;
    delete progress;
    ui.setStatus("after");
    ui.setProgress(50);
    ui.setProgressVisible(true);
    QtUserInterface bare;
    bare.setStatus("x");
    bare.setProgress(1);
}

TEST(QtUserInterface, ProcessEventsRunsPendingEvents) {
    QtUserInterface ui;
    bool ran = false;
    // A zero timer can't fire until events are processed, so ran stays false up to the call below.
    QTimer::singleShot(0, [&] { ran = true; });
    ui.processEvents();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace vd
