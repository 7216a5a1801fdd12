#pragma once

#include "user_interface.h"

#include <ostream>
#include <string>

namespace vd {

// The user interface of a run without a window, for scheduled backups where nobody can answer:
// each message and question is written to the stream (the title, then the text, one per line),
// and each new status text (trimmed). A question is answered by itself, by what it asks: Yes
// only to Question::CreateOutputFolder (that only creates something), No to every other one;
// the answer is written after the question. Texts are written as they are: the engine never
// puts the password into a message, and masking its letters elsewhere would garble paths.
class ConsoleUserInterface : public UserInterface {
public:
    explicit ConsoleUserInterface(std::ostream& out) : out_(out) {}

    void MessageOK(const std::string& title, const std::string& text,
                   const std::string& caption = {}) override;
    bool QueryYesNo(const std::string& title, const std::string& text) override;
    bool Ask(Question question, const std::string& title, const std::string& text) override;
    int QueryYesNoCancel(const std::string& title, const std::string& text) override;
    void setStatus(const std::string& text) override;
    void setProgressVisible(bool) override {}
    void setProgress(int) override {}
    void processEvents() override {}

private:
    void writeLines(const std::string& title, const std::string& text);
    bool answer(bool yes, const std::string& title, const std::string& text);

    std::ostream& out_;
    std::string lastStatus_;
};

} // namespace vd
