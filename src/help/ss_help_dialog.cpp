/*
 * Stands between a main window and a help window that comes and goes. Settings are held in members
 * and copied to the window when CreateWindow makes it or Execute shows it; content goes straight
 * to a live window or, for setText and setHTML, waits in a pending slot. Methods that need a
 * window call EnsureWindow first, while the others do nothing or fall back on stored values
 * without one. When the window closes, WindowClosed takes its geometry back into the members and
 * drops the pointer, so the next request builds a new window.
 */
#include "ss_help_dialog.h"

#include "form_placement.h"
#include "help_display.h"
#include "help_messages.h"

#include <QApplication>
#include <QFontDatabase>
#include <QListWidget>
#include <QScreen>

namespace vd {

TssHelpDialog::TssHelpDialog(QObject* parent) : QObject(parent) {
    // Fonts and screens need a GUI application; without one the position stays 0, 0. On a screen
    // of 1920 by 1080 at the origin, the default 700 by 600 window gets left 610 and top 240.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        font_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        const QRect screen = PrimaryScreenRect();
        left_ = screen.x() + (screen.width() - width_) / 2;
        top_ = screen.y() + (screen.height() - height_) / 2;
    }
    font_.setPointSize(fontSize_);
}

TssHelpDialog::~TssHelpDialog() {
    if (dialog_) {
        // Disconnected first, so that deleting the window cannot call back into this object while
        // it is being destroyed.
        dialog_->disconnect(this);
        delete dialog_.data();
    }
}

void TssHelpDialog::setUserInterface(UserInterface* ui) {
    ui_ = ui;
    if (dialog_)
        dialog_->setUserInterface(ui);
}

UserInterface& TssHelpDialog::ui() const {
    return ui_ ? *ui_ : DefaultHelpUserInterface();
}

void TssHelpDialog::setTitle(const QString& title) {
    title_ = title;
    if (dialog_)
        dialog_->setTitle(title);
}

QString TssHelpDialog::HTML() const {
    return dialog_ ? dialog_->HTML() : QString();
}

// Without a window the page is only stored, and a second call replaces the first. Text and HTML
// have separate slots, so both can be waiting at once.
void TssHelpDialog::setHTML(const QString& html) {
    if (dialog_)
        dialog_->setHTML(html);
    else
        pendingHTML_ = html;
}

void TssHelpDialog::setText(const QString& text) {
    if (dialog_)
        dialog_->setText(text);
    else
        pendingText_ = text;
}

int TssHelpDialog::FormLeft() const {
    // The stored value counts only without a window; WindowClosed refreshes it from the live one
    // unless that is maximized.
    return dialog_ ? dialog_->x() : left_;
}

int TssHelpDialog::FormTop() const {
    return dialog_ ? dialog_->y() : top_;
}

int TssHelpDialog::FormWidth() const {
    return dialog_ ? dialog_->width() : width_;
}

int TssHelpDialog::FormHeight() const {
    return dialog_ ? dialog_->height() : height_;
}

void TssHelpDialog::setFont(const QFont& font) {
    // Family and style come from this font, but its point size is replaced by fontSize_ in
    // CreateWindow and Execute.
    font_ = font;
    if (dialog_)
        dialog_->HelpDisplay->setFont(font);
}

bool TssHelpDialog::Visible() const {
    return dialog_ && dialog_->isVisible();
}

bool TssHelpDialog::IsEmpty() const {
    // Blank text counts as empty, and so does a page still waiting in a pending slot, because only
    // a live window is examined.
    return !dialog_ || dialog_->HelpDisplay->toPlainText().trimmed().isEmpty();
}

bool TssHelpDialog::EnsureWindow() {
    return dialog_ || CreateWindow();
}

void TssHelpDialog::PlaceWindow() {
    // Centring ignores left_ and top_ and uses the stored size rather than the dialog's, so it
    // gives the same place before and after the resize.
    if (position_ == poScreenCenter) {
        const QRect screen = PrimaryScreenRect();
        dialog_->move(screen.x() + (screen.width() - width_) / 2,
                      screen.y() + (screen.height() - height_) / 2);
    } else {
        dialog_->move(left_, top_);
    }
}

bool TssHelpDialog::CreateWindow() {
    // Without a widget application there is no window to make.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    auto* dialog = new Thelpdialog(); // a top-level window of its own
    // Set before PlaceWindow, which works through dialog_.
    dialog_ = dialog;
    created_ = true;
    dialog->setUserInterface(ui_);
    PlaceWindow();
    dialog->resize(width_, height_);
    PlaceWindow();
    if (maximized_)
        dialog->setWindowState(Qt::WindowMaximized);
    if (contentsHorzScrollbar_)
        dialog->SetContentsHorzScrollbar(true);
    dialog->setSizeGrip(sizeGrip_);
    dialog->setTitle(title_);
    if (colour_.isValid())
        dialog->setColor(colour_);
    dialog->setRefreshing(refreshing_);
    // The page is rendered in the component's font from the start.
    QFont font = font_;
    font.setPointSize(fontSize_);
    dialog->HelpDisplay->setFont(font);
    // Text goes in before HTML, so with both waiting the HTML is handed over last. Each slot is
    // emptied to keep the next window from receiving the same content again.
    if (pendingText_) {
        dialog->setText(*pendingText_);
        pendingText_.reset();
    }
    if (pendingHTML_) {
        dialog->setHTML(*pendingHTML_);
        pendingHTML_.reset();
    }
    dialog->setAllowCopy(allowCopy_);
    // Connected after the content is in, so signals sent during the setup above do not reach the
    // handlers.
    connect(dialog, &Thelpdialog::FormShown, this, &TssHelpDialog::WindowShown);
    connect(dialog, &Thelpdialog::FormClosed, this, &TssHelpDialog::WindowClosed);
    connect(dialog, &QObject::destroyed, this, &TssHelpDialog::WindowDestroyed);
    return true;
}

void TssHelpDialog::KeepOnScreen() {
    KeepFormOnScreen(dialog_);
}

// Needs a live window. An empty topic falls back on jumpTo_; if that is empty too, there is
// nothing to look for and the call succeeds.
bool TssHelpDialog::JumpToTopicOf(const QString& topic) {
    const QString wanted = topic.isEmpty() ? jumpTo_ : topic;
    if (wanted.isEmpty())
        return true;
    if (dialog_->JumpToContentItem(wanted))
        return true;
    ui().MessageOK("Topic not found", {});
    return false;
}

bool TssHelpDialog::Execute(const QString& topic) {
    const QString t = topic.trimmed();
    if (!EnsureWindow())
        return false;
    // The settings up to the visibility test are applied on every call; those after it only when
    // the window is about to be shown.
    dialog_->setSizeGrip(sizeGrip_);
    if (!htmlFileName_.isEmpty())
        dialog_->setHTMLFileName(htmlFileName_);
    dialog_->setShowAboutButton(showAboutButton_);

    if (dialog_->isVisible()) {
        // Raising alone would leave a minimized window minimized.
        if (dialog_->isMinimized())
            dialog_->showNormal();
        dialog_->raise();
        dialog_->activateWindow();
        if (!dialog_->contentslb->isHidden())
            dialog_->contentslb->setFocus();
        JumpToTopicOf(t);
        return false;
    }

    dialog_->setDarkMode(darkMode_);
    THelpDisplay* display = dialog_->HelpDisplay;
    display->setItalicHeading(italicHeading_);
    display->setLeftMargin(leftMargin_);
    display->setRightMargin(rightMargin_);
    dialog_->setAllowCopy(allowCopy_);
    // Starting from the display's own font keeps its family and changes only the size.
    QFont font = display->font();
    font.setPointSize(fontSize_);
    display->setFont(font);
    KeepOnScreen();
    dialog_->setShownModally(showModal_);

    if (showModal_) {
        // The jump needs the laid-out page, so it runs once the modal loop has shown it; the
        // window is destroyed when the loop ends.
        QPointer<Thelpdialog> dialog = dialog_;
        QMetaObject::invokeMethod(
            this,
            [this, dialog, t] {
                // The window may be closed, or another one made, before the queued call runs; the
                // jump is dropped then.
                if (dialog && dialog == dialog_)
                    JumpToTopicOf(t);
            },
            Qt::QueuedConnection);
        // Blocks until the window closes, which is why the jump had to be queued beforehand.
        dialog_->exec();
        return true;
    }
    dialog_->show();
    // A topic that is not found brings up a message but does not change the result.
    JumpToTopicOf(t);
    return true;
}

bool TssHelpDialog::ShowHelpTopic(const QString& topic) {
    const QString t = topic.trimmed();
    // A blank topic opens nothing here, whereas Execute would show the window and fall back on
    // jumpTo_.
    return t.isEmpty() ? false : Execute(t);
}

void TssHelpDialog::JumpToTopic(const QString& topic) {
    if (!EnsureWindow())
        return;
    // The window may just have been created and still be hidden; this method does not show it.
    JumpToTopicOf(topic.trimmed());
}

void TssHelpDialog::AddHTML(const QString& html, bool clearing) {
    if (!EnsureWindow()) {
        ui().MessageOK("Cannot add HTML because the help dialog is not created", {});
        return;
    }
    dialog_->HelpDisplay->InputHTML(html, clearing, {});
    // Has to follow the input, so that the contents are updated from the new page.
    dialog_->UpdateContents();
}

bool TssHelpDialog::AddHTMLFromFile(const QString& fname, bool clearing) {
    if (!EnsureWindow()) {
        ui().MessageOK("Help dialog not created", {});
        return false;
    }
    const bool loaded = dialog_->HelpDisplay->LoadHTMLFromFile(fname, clearing);
    // Runs even when loading failed; only the return value tells the caller.
    dialog_->UpdateContents();
    return loaded;
}

void TssHelpDialog::AddMainHeading(const QString& s, std::optional<QColor> color,
                                   std::optional<QColor> backcol) {
    // Without a window the line is dropped silently, unlike AddHTML, which reports it.
    if (EnsureWindow())
        dialog_->HelpDisplay->AddMainHeading(s, color, backcol);
}

void TssHelpDialog::AddSubHeading(const QString& s, std::optional<QColor> color,
                                  std::optional<QColor> backcol) {
    if (EnsureWindow())
        dialog_->HelpDisplay->AddSubHeading(s, color, backcol);
}

void TssHelpDialog::AddLine(const QString& s, std::optional<QColor> color,
                            std::optional<QColor> backcol) {
    if (EnsureWindow())
        dialog_->HelpDisplay->AddLine(s, color, backcol);
}

void TssHelpDialog::AddText(const QString& s, std::optional<QColor> color,
                            std::optional<QColor> backcol) {
    if (EnsureWindow())
        dialog_->HelpDisplay->AddText(s, color, backcol);
}

void TssHelpDialog::AddContentsMarker(const QString& alabel) {
    if (!EnsureWindow())
        return;
    dialog_->HelpDisplay->AddContentsMarker(alabel);
    dialog_->UpdateContents();
}

void TssHelpDialog::AddBlankLine() {
    if (EnsureWindow())
        dialog_->HelpDisplay->AddBlankLine();
}

void TssHelpDialog::Clear() {
    // Does not create a window, and leaves pending text and HTML in place.
    if (dialog_)
        dialog_->Clear();
}

void TssHelpDialog::HistoryGoBack() {
    if (dialog_)
        dialog_->HelpDisplay->HistoryGoBack();
}

void TssHelpDialog::HistoryGoForwards() {
    if (dialog_)
        dialog_->HelpDisplay->HistoryGoForwards();
}

void TssHelpDialog::AddToHistory(int location) {
    if (EnsureWindow())
        dialog_->HelpDisplay->AddToHistory(location);
}

void TssHelpDialog::ScrollToLine(int line) {
    // Remembered even while the window is hidden, so GetScrollLine can return it.
    scrollLine_ = line;
    if (Visible())
        dialog_->HelpDisplay->ScrollToLine(line);
}

int TssHelpDialog::GetScrollLine() {
    // Once the window is hidden or gone, the last known line is returned.
    if (Visible())
        scrollLine_ = dialog_->HelpDisplay->GetScrollLine();
    return scrollLine_;
}

void TssHelpDialog::WindowShown() {
    // The contents list takes the page's background colour.
    QPalette list = dialog_->contentslb->palette();
    list.setColor(QPalette::Base, dialog_->HelpDisplay->palette().color(QPalette::Base));
    dialog_->contentslb->setPalette(list);
    emit OnShow(this);
}

void TssHelpDialog::WindowClosed() {
    Thelpdialog* dialog = dialog_;
    maximized_ = dialog->isMaximized();
    // A maximized window would report the screen's size, so the earlier normal geometry is kept:
    // after closing at 900 by 650 and later closing maximized, the next window still gets 900 by
    // 650 beneath its maximized state.
    if (!maximized_) {
        left_ = dialog->x();
        top_ = dialog->y();
        width_ = dialog->width();
        height_ = dialog->height();
    }
    // Emitted while dialog_ is still set, so handlers can read the window through this component.
    // The sender is the window here, but the component in OnShow.
    emit OnClose(dialog);
    created_ = false;
    dialog_ = nullptr;
}

void TssHelpDialog::WindowDestroyed() {
    created_ = false;
    dialog_ = nullptr;
}

} // namespace vd
