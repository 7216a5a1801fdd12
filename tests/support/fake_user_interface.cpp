/*
 * Records what the code under test shows and feeds it scripted answers. Messages, questions and
 * errors share one list in call order, while status texts have their own. Questions take their
 * answers from two queues, first in, first out, which a test fills beforehand; afterwards it reads
 * the list directly or through messageTitles() and last().
 */
#include "fake_user_interface.h"

#include <gtest/gtest.h>

namespace vd::test {

void FakeUserInterface::MessageOK(const std::string& title, const std::string& text,
                                  const std::string& caption) {
    entries.push_back({Kind::Message, title, text, caption});
}

bool FakeUserInterface::QueryYesNo(const std::string& title, const std::string& text) {
    // Recorded before the queue is looked at, so an unscripted question still appears in entries.
    entries.push_back({Kind::YesNo, title, text, "Verify"});
    if (yesNoAnswers.empty()) {
        ADD_FAILURE() << "unscripted Yes/No question: " << title;
        return false;
    }
    bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

int FakeUserInterface::QueryYesNoCancel(const std::string& title, const std::string& text) {
    entries.push_back({Kind::YesNoCancel, title, text, "Verify"});
    if (yesNoCancelAnswers.empty()) {
        ADD_FAILURE() << "unscripted Yes/No/Cancel question: " << title;
        return mrCancel;
    }
    int answer = yesNoCancelAnswers.front();
    yesNoCancelAnswers.pop_front();
    return answer;
}

void FakeUserInterface::ShowError(const std::string& message) {
    entries.push_back({Kind::Error, message, "", ""});
}

void FakeUserInterface::setStatus(const std::string& text) {
    statuses.push_back(text);
}

void FakeUserInterface::processEvents() {
    ++eventsProcessed;
    // Calling an empty std::function throws, and most tests need no callback.
    if (onProcessEvents)
        onProcessEvents();
}

std::vector<std::string> FakeUserInterface::messageTitles() const {
    std::vector<std::string> titles;
    for (const auto& e : entries)
        if (e.kind == Kind::Message)
            titles.push_back(e.title);
    return titles;
}

const FakeUserInterface::Entry& FakeUserInterface::last() const {
    // Static, because the caller receives a reference that must outlive this call.
    static const Entry none{Kind::Message, "<no message>", "", ""};
    if (entries.empty()) {
        ADD_FAILURE() << "no message was shown";
        return none;
    }
    return entries.back();
}

} // namespace vd::test
