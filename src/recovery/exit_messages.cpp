/*
 * Turns the exit code of a PAR2 tool into a sentence for the user and shows it, or RAR's text, as
 * a message. The kind of tool selects how the code is read, and a Wording supplies the success
 * text and failure heading, so verification and repair share the same tables. The functions that
 * show a message pass the text as its title and leave the body empty.
 */
#include "exit_messages.h"

#include "user_interface.h"

#include <utility>

namespace vd {

namespace {

struct Wording {
    const char* success;
    const char* heading;
};

// The two carriage returns put a blank line between the heading and the explanation.
constexpr Wording verifyWording{"Verification was successful", "Verification failed.\r\r"};
constexpr Wording repairWording{"Operation was successful", "Operation did not succeed.\r\r"};

// par2j's exit code is a set of flags; the pieces run together without separators.
std::string par2jText(const Wording& wording, int code) {
    if (code == 0)
        return wording.success;
    // A code of exactly 16 reports a successful repair, so it goes without the failure heading.
    std::string text = code == 16 ? "" : wording.heading;
    // Compared with the whole code, not bit by bit: 4 matches here, 12 does not.
    static const std::pair<int, const char*> exact[] = {{1, "fatal error"},
                                                        {2, "Cancel by c-key"},
                                                        {4, "Input files are incomplete"},
                                                        {16, "Repair Succeeded"},
                                                        {256, "PAR files are incomplete"}};
    for (const auto& [value, piece] : exact)
        if (code == value)
            text += piece;
    // The detail flags mean something only together with flag 4.
    if (code & 4) {
        // A code of 140 (128 + 8 + 4) appends "Need more blocks to repair", "Repair is possible"
        // and "Repair may be possible", in that order. The last entry needs both of its bits.
        static const std::pair<int, const char*> flags[] = {
            {8, "Need more blocks to repair"},
            {16, "Repair failed"},
            {32, "Rename, move, and/or restore is possible"},
            {64, "Rejoin and/or reconstruct is possible"},
            {128, "Repair is possible"},
            {128 | 8, "Repair may be possible"}};
        for (const auto& [mask, piece] : flags)
            if ((code & mask) == mask)
                text += piece;
    }
    return text;
}

// par2cmdline's exit code is one value per outcome.
std::string par2cmdlineText(const Wording& wording, int code) {
    if (code == 0)
        return wording.success;
    std::string text = wording.heading;
    switch (code) {
    case -1:
        return text + "The PAR2 tool could not be started";
    case 1:
        return text + "Repair is possible";
    case 2:
        return text + "Repair is not possible";
    case 3:
        return text + "Invalid command line arguments";
    case 4:
        return text + "Not enough critical data";
    case 5:
        return text + "Repair failed";
    case 6:
        return text + "File I/O error";
    case 7:
        return text + "Logic error";
    case 8:
        return text + "Out of memory";
    // An unlisted code still reports failure, with the heading alone.
    default:
        return text;
    }
}

// The same number differs by tool: 4 is "Input files are incomplete" for par2j but "Not enough
// critical data" for par2cmdline.
std::string par2Text(Par2ToolKind kind, const Wording& wording, int code) {
    return kind == Par2ToolKind::Par2j ? par2jText(wording, code) : par2cmdlineText(wording, code);
}

} // namespace

std::string Par2VerifyText(Par2ToolKind kind, int code) {
    return par2Text(kind, verifyWording, code);
}

std::string Par2RepairText(Par2ToolKind kind, int code) {
    return par2Text(kind, repairWording, code);
}

void RarExitMessage(UserInterface& ui, int code) {
    ui.MessageOK(RarExitText(code), "");
}

void Par2VerifyMessage(UserInterface& ui, Par2ToolKind kind, int code) {
    ui.MessageOK(Par2VerifyText(kind, code), "");
}

void Par2RepairMessage(UserInterface& ui, Par2ToolKind kind, int code) {
    ui.MessageOK(Par2RepairText(kind, code), "");
}

} // namespace vd
