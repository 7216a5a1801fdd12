/*
 * Writes messages, questions and status texts to one stream and answers the questions itself, so
 * that no call waits for a person. Messages and questions share writeLines, and the yes-or-no
 * questions also share answer, which logs the reply it returns. Status texts go past a memory of
 * the last one, which keeps repeats out of the log.
 */
#include "console_user_interface.h"

#include "archiver_text.h"
#include "printable_text.h"

#include <algorithm>

namespace vd {

namespace {} // namespace

void ConsoleUserInterface::writeLines(const std::string& title, const std::string& text) {
    std::string lines = title;
    if (!text.empty())
        lines += "\n" + text;
    // Windows line breaks in texts would leave stray carriage returns in a log.
    std::erase(lines, '\r');
    out_ << PrintableText(lines) << '\n';
}

void ConsoleUserInterface::MessageOK(const std::string& title, const std::string& text,
                                     const std::string&) {
    writeLines(title, text);
    out_.flush();
}

bool ConsoleUserInterface::QueryYesNo(const std::string& title, const std::string& text) {
    return answer(false, title, text);
}

// The one question whose Yes only creates something the job needs.
bool ConsoleUserInterface::Ask(Question question, const std::string& title,
                               const std::string& text) {
    return answer(question == Question::CreateOutputFolder, title, text);
}

bool ConsoleUserInterface::answer(bool yes, const std::string& title, const std::string& text) {
    writeLines(title, text);
    out_ << (yes ? "Answered Yes" : "Answered No") << '\n';
    out_.flush();
    return yes;
}

// Replies No rather than Cancel, and logs it in the same words as answer does.
int ConsoleUserInterface::QueryYesNoCancel(const std::string& title, const std::string& text) {
    writeLines(title, text);
    out_ << "Answered No\n";
    out_.flush();
    return mrNo;
}

void ConsoleUserInterface::setStatus(const std::string& text) {
    const std::string status = Trim(text);
    if (status == lastStatus_)
        return;
    // An empty status is remembered though not printed: "Scanning" twice in a row gives one line,
    // but with an empty text between them it gives two.
    lastStatus_ = status;
    if (status.empty())
        return;
    out_ << PrintableText(status) << '\n';
    out_.flush();
}

} // namespace vd
