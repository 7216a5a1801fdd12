#pragma once

#include "user_interface.h"

#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>

namespace vd {

// The windows' side of the engine's user interface: message boxes owned by the active window,
// the status bar's text and the progress bar that the window hands over (both optional, and
// forgotten when the window deletes them), and Qt's event processing.
class QtUserInterface : public UserInterface {
public:
    explicit QtUserInterface(QStatusBar* statusBar = nullptr, QProgressBar* progressBar = nullptr);

    void setStatusBar(QStatusBar* statusBar) { statusBar_ = statusBar; }
    // The bar's range becomes 0 to 100.
    void setProgressBar(QProgressBar* progressBar);

    void MessageOK(const std::string& title, const std::string& text,
                   const std::string& caption = {}) override;
    bool QueryYesNo(const std::string& title, const std::string& text) override;
    int QueryYesNoCancel(const std::string& title, const std::string& text) override;
    void ShowError(const std::string& message) override;
    void setStatus(const std::string& text) override;
    void setProgressVisible(bool visible) override;
    void setProgress(int percent) override;
    void processEvents() override;

private:
    QPointer<QStatusBar> statusBar_;
    QPointer<QProgressBar> progressBar_;
};

} // namespace vd
