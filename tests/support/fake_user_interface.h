#pragma once

#include "user_interface.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vd::test {

// A scripted stand-in for the windows: records every message, question and status text, and
// answers questions from a queue. An unscripted question fails the running test and answers No
// (or Cancel), so a forgotten question never passes silently.
class FakeUserInterface : public UserInterface {
public:
    enum class Kind { Message, YesNo, YesNoCancel, Error };
    struct Entry {
        Kind kind;
        std::string title;
        std::string text;
        std::string caption;
    };

    void MessageOK(const std::string& title, const std::string& text,
                   const std::string& caption = {}) override;
    bool QueryYesNo(const std::string& title, const std::string& text) override;
    int QueryYesNoCancel(const std::string& title, const std::string& text) override;
    // Recorded with the message as title.
    void ShowError(const std::string& message) override;
    void setStatus(const std::string& text) override;
    void setProgressVisible(bool visible) override { progressVisible = visible; }
    void setProgress(int percent) override { progress.push_back(percent); }
    void processEvents() override;

    // Queues the answers of the next questions, in order.
    void answerYesNo(bool answer) { yesNoAnswers.push_back(answer); }
    void answerYesNoCancel(int answer) { yesNoCancelAnswers.push_back(answer); }

    // Titles of the information messages, in order.
    std::vector<std::string> messageTitles() const;
    // The last entry of any kind; fails the test when there is none.
    const Entry& last() const;

    std::vector<Entry> entries;
    std::vector<std::string> statuses;
    std::vector<int> progress;
    bool progressVisible = false;
    int eventsProcessed = 0;
    // Called on every processEvents, e.g. to start a second job in the middle of one.
    std::function<void()> onProcessEvents;

private:
    std::deque<bool> yesNoAnswers;
    std::deque<int> yesNoCancelAnswers;
};

} // namespace vd::test
