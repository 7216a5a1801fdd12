#pragma once

#include "user_interface.h"

namespace vd {

// The help viewer's messages and questions when its owner hands it no user interface: plain
// message boxes with the usual captions ("Verify" for questions, the application's name
// otherwise). Status and progress have no place in the help window and are dropped.
class MessageBoxUserInterface final : public UserInterface {
public:
    void MessageOK(const std::string& title, const std::string& text,
                   const std::string& caption = {}) override;
    bool QueryYesNo(const std::string& title, const std::string& text) override;
    int QueryYesNoCancel(const std::string& title, const std::string& text) override;
    void setStatus(const std::string&) override {}
    void setProgressVisible(bool) override {}
    void setProgress(int) override {}
    void processEvents() override;
};

// The one instance the help viewer falls back to.
UserInterface& DefaultHelpUserInterface();

} // namespace vd
