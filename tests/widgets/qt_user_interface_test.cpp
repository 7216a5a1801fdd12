#include "qt_user_interface.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
};

void answerNextBox(std::function<void(QMessageBox&)> answer, BoxSeen& seen) {
    QTimer::singleShot(0, [answer = std::move(answer), &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box open";
        seen = {box->windowTitle(), box->text()};
        answer(*box);
    });
}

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

TEST(QtUserInterface, StatusAndProgressGoToTheWindowsBars) {
    QWidget window;
    auto* status = new QStatusBar(&window);
    auto* progress = new QProgressBar(&window);
    progress->setRange(0, 10);
    QtUserInterface ui(status, progress);
    EXPECT_EQ(progress->maximum(), 100);

    ui.setStatus(" Searching . . .");
    EXPECT_EQ(status->currentMessage(), " Searching . . .");
    ui.setProgressVisible(false);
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
    QTimer::singleShot(0, [&] { ran = true; });
    ui.processEvents();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace vd
