#pragma once

#include <cstdint>
#include <string>

namespace vd {

// Results of a three-way question, with the values the windows' dialogs use.
enum ModalResult : int { mrCancel = 2, mrYes = 6, mrNo = 7 };

// The engines' Yes/No questions, so that a run without a window answers by what is asked,
// never by the wording.
enum class Question {
    // The archive job's.
    CreateOutputFolder,     // the base archive's folder is missing: create it?
    RecreateBase,           // replace the existing base archive?
    AcceptOutputName,       // take the automatic incremental name?
    WriteWithoutPassword,   // the base is encrypted, no password given: write in the clear?
    WriteWithOtherPassword, // the password does not open the base: write with it anyway?
    // The recovery tool's.
    VerifyRarWithPar2, // RAR's test failed and there is a PAR2 file: verify against it?
};

// Everything the engine shows a user or asks of one goes through this interface. The windows
// implement it with message boxes, a status bar and a progress bar; the console mode prints to
// standard error; tests use a scripted fake. The engine never touches a widget itself.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Information with a single OK button. An empty caption means the application's title.
    virtual void MessageOK(const std::string& title, const std::string& text,
                           const std::string& caption = {}) = 0;
    // Yes/No question captioned "Verify"; true only for Yes.
    virtual bool QueryYesNo(const std::string& title, const std::string& text) = 0;
    // One of the engines' questions: asked as QueryYesNo, unless the interface answers it by
    // itself.
    virtual bool Ask(Question, const std::string& title, const std::string& text) {
        return QueryYesNo(title, text);
    }
    // Yes/No/Cancel question captioned "Verify"; returns mrYes, mrNo or mrCancel.
    virtual int QueryYesNoCancel(const std::string& title, const std::string& text) = 0;
    // The report of an error that ended a command: the message, captioned with the
    // application's title. Shown as plain information unless the window has an error box.
    virtual void ShowError(const std::string& message) { MessageOK(message, ""); }

    // The status bar's simple text.
    virtual void setStatus(const std::string& text) = 0;
    // The progress bar: shown or hidden, and its position from 0 to 100.
    virtual void setProgressVisible(bool visible) = 0;
    virtual void setProgress(int percent) = 0;
    // Lets the window handle pending events during long work.
    virtual void processEvents() = 0;
};

} // namespace vd
