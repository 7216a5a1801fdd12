#pragma once

#include "user_interface.h"

#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>

namespace vd {

// The windows' side of the engine's user interface: message boxes in front of the window that
// asked (MessageOwner, with the status bar's window as the last resort), the status bar's text
// and the progress bar that the window hands over (both optional, and forgotten when the window
// deletes them), and Qt's event processing.
class QtUserInterface : public UserInterface {
public:
    explicit QtUserInterface(QStatusBar* statusBar = nullptr, QProgressBar* progressBar = nullptr);

    void setStatusBar(QStatusBar* statusBar) { statusBar_ = statusBar; }
    // The bar's range becomes 0 to 100.
    void setProgressBar(QProgressBar* progressBar);

    void MessageOK(const std::string& title, const std::string& text,
                   const std::string& caption = {}) override;
    bool QueryYesNo(const std::string& title, const std::string& text) override;
    // The same question under a caption of the window's choosing instead of "Verify".
    bool QueryYesNo(const std::string& caption, const std::string& title, const std::string& text);
    int QueryYesNoCancel(const std::string& title, const std::string& text) override;
    void ShowError(const std::string& message) override;
    void setStatus(const std::string& text) override;
    void setProgressVisible(bool visible) override;
    void setProgress(int percent) override;
    void processEvents() override;

private:
    QWidget* owner() const;

    QPointer<QStatusBar> statusBar_;
    QPointer<QProgressBar> progressBar_;
};

// A Yes/No question that a window asks in its own name, captioned for it (the command's name, for
// instance). Through a QtUserInterface the box carries that caption; any other interface (the
// console's, the tests' fake) gets the plain QueryYesNo.
bool QueryYesNoCaptioned(UserInterface& ui, const std::string& caption, const std::string& title,
                         const std::string& text);

} // namespace vd
