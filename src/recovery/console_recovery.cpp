/*
 * Runs one verify or repair from the command line, with an error stream in place of the window.
 * Arguments are checked first, then the password is chosen, and only after that does the archive
 * command start, so a refused command line touches no archive. The command talks to a
 * UserInterface that writes messages to the stream and answers questions itself, so it never waits
 * for a person. Its verdict, or the signal that stopped it, becomes the exit code.
 */
#include "console_recovery.h"

#include "arg_parser.h"
#include "console_signals.h"
#include "file_utils.h"
#include "option_parser.h"
#include "password_file.h"
#include "printable_text.h"
#include "repair.h"
#include "user_interface.h"
#include "verify.h"
#include "verify_zip.h"

namespace vd {

namespace {

// The engine's carriage returns as line breaks.
std::string lines(std::string text) {
    // The length stays the same: a carriage return before a line feed turns into a blank, so
    // "a\r\nb" gives "a \nb" with one break, while "a\r\rb" gives two.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r')
            text[i] = i + 1 < text.size() && text[i + 1] == '\n' ? ' ' : '\n';
    return PrintableText(text);
}

class StderrUserInterface : public UserInterface {
public:
    explicit StderrUserInterface(std::ostream& err) : err_(err) {}
    void MessageOK(const std::string& title, const std::string& text, const std::string&) override {
        err_ << lines(title) << '\n';
        if (!text.empty())
            err_ << lines(text) << '\n';
        err_.flush();
    }
    // Only a question the run knows is answered Yes: one that merely looks further.
    bool QueryYesNo(const std::string& title, const std::string&) override {
        return answer(false, title);
    }
    // The kind of question decides, not its wording, so a changed title cannot change the answer.
    bool Ask(Question question, const std::string& title, const std::string&) override {
        return answer(question == Question::VerifyRarWithPar2, title);
    }
    int QueryYesNoCancel(const std::string& title, const std::string&) override {
        err_ << lines(title) << " Cancel\n";
        return mrCancel;
    }
    void setStatus(const std::string&) override {}
    void setProgressVisible(bool) override {}
    void setProgress(int) override {}
    void processEvents() override {}

private:
    bool answer(bool yes, const std::string& title) {
        err_ << lines(title) << (yes ? " Yes\n" : " No\n");
        return yes;
    }

    std::ostream& err_;
};

const char* usage =
    "Usage: ruvelin -console -verify FILE [-pw PASSWORD | -pwfile FILE] [-rarexe RAR]\n"
    "       ruvelin -console -repair FILE [-pw PASSWORD | -pwfile FILE] [-rarexe RAR]\n"
    "Exit codes: 0 intact, 1 damaged and repairable, 2 damaged and not repairable,\n"
    "3 could not test (missing file or tool, wrong password), 4 usage.\n";

// -origarchive fills the window's field; a console run takes the archive after its command.
constexpr OptionSpec consoleOptions[] = {
    {"console", false}, {"verify", true}, {"repair", true},      {"pw", true},
    {"pwfile", true},   {"rarexe", true}, {"origarchive", true},
};

} // namespace

bool IsRecoveryConsoleRun(const std::vector<std::string>& args) {
    // The size test comes first, so a bare program name is no console run and is not parsed.
    return args.size() > 1 && TCLArgParser(args).IsArg("console");
}

int RunRecoveryConsole(const std::vector<std::string>& args, std::ostream& err,
                       const std::string& handedPassword) {
    const CommandOptions options = ParseCommandOptions(args, consoleOptions);
    auto refuse = [&err](const std::string& error) {
        if (!error.empty())
            err << "ruvelin: " << error << '\n';
        err << usage;
        return ConsoleUsageExit;
    };
    if (const std::string error =
            OptionUsageError(options, consoleOptions, "ruvelin", "-verify FILE");
        !error.empty())
        return refuse(error);
    // The option is in the table so that it gets this explanation instead of being refused as
    // unknown.
    if (options.Has("origarchive"))
        return refuse("-origarchive: not used with -console; give the archive after -verify or "
                      "-repair.");
    const bool verify = options.Has("verify"), repair = options.Has("repair");
    const std::string archive = options.Value(verify ? "verify" : "repair");
    // Equal flags mean that both commands were given or neither; the empty error then prints the
    // usage alone.
    if (verify == repair || archive.empty())
        return refuse({});
    // An empty handed password counts as none handed over.
    const PasswordChoice password = ChoosePassword(
        options, handedPassword.empty() ? std::nullopt : std::optional(handedPassword));
    if (!password.error.empty())
        return refuse(password.error);
    SetAppPath();
    StderrUserInterface ui(err);
    const RecoveryInputs inputs{archive, options.Value("rarexe"), password.password.value_or("")};
    auto printNotes = [&err](const std::string& title, const std::string& text) {
        err << "--- " << title << " ---\n" << lines(text) << "\n---\n";
    };
    // A signal stops the running tool instead of killing this process, so that a repair is undone.
    const StopToken& stop = StopOnSignals();
    Verdict verdict = Verdict::NotTested;
    try {
        // Repair returns a report only for RAR archives, so a ZIP repair prints no notes and its
        // outcome comes back through verdict alone.
        if (verify) {
            int crcErrors = 0;
            verdict = Verify(
                ui, inputs,
                [&](UserInterface& u, const std::string& a, const std::string& p) {
                    return VerifyZip(u, a, p, crcErrors, &stop);
                },
                printNotes, &stop);
        } else if (auto report = Repair(ui, inputs, &verdict, &stop))
            printNotes(RarRepairNotesTitle, *report);
    } catch (const Cancelled& e) {
        // A stopped repair has already put files back or removed its partial copies before the
        // exception arrives here.
        err << e.what() << '\n';
        return ExitCodeForSignal(StopSignal());
    }
    // The enumerators' numbers are the exit codes, so renumbering Verdict would change what
    // scripts see; 4 must stay free for usage errors.
    return static_cast<int>(verdict);
}

} // namespace vd
