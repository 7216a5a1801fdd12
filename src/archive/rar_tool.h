#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vd {

// RAR's console program ("rar") as both programs run it: its command lines, its exit codes and
// the cleaning of its output. The archiver adds with it, the restore extracts with it, the
// recovery tool tests and repairs with it.

// RAR's exit codes.
enum class RarExit : int {
    Success = 0,
    Warning = 1, // non-fatal errors: an archive written without a file it could not read
    FatalError = 2,
    CrcError = 3,      // the archive is damaged
    LockedArchive = 4, // locked by the 'k' command
    WriteError = 5,
    OpenError = 6, // a file could not be opened: one that vanished since the scan
    UserError = 7, // wrong command line option
    MemoryError = 8,
    CreateError = 9,
    NoFiles = 10, // no files matching the mask and options
    BadPassword = 11,
    UserBreak = 255, // the process was stopped
};

// What an exit code says, as the recovery tool shows it; "" for a code RAR does not give (and
// for -1, a program that did not start or did not end by itself).
std::string RarExitText(int code);

// Whether an add command's exit code means that the archive was written: Success, or Warning
// or OpenError (written, some files left out). Every other code, and -1, is a failure.
bool RarArchiveWritten(int code);

// RAR's program as typed, resolved once (see ResolveProgram), so that the file checked is the one
// that runs; the text as typed when nothing is found, for the message that says so.
std::string RarProgramToRun(const std::string& typed);

// The password as one switch: "-p<password>", or "-p-" without one, which tells RAR never to ask
// (a bare "-p", or none, could make it wait for a password typed at a console nobody sees, for an
// encrypted archive).
std::string RarPasswordSwitch(const std::string& password);

// What an add command is built from.
struct RarCommandInput {
    bool baseMode = false;
    bool recursive = false;
    bool readShared = false;
    bool maxCompress = false;
    bool recovery = false;
    int recoveryPercent = 5;
    std::vector<std::string> excludedExtensions; // from ParseExcludedExtensions
    std::string excludeListFile;                 // written exclude-list file; empty: none
    std::vector<std::string> excludedFiles;      // single files RAR must leave out
    std::string password;                        // trimmed; empty: none
    std::string outputName;                      // a name beginning with '-' is given as "./-..."
    std::string listFile;                        // incremental jobs: the list of collected files
    std::string searchPath;                      // base jobs: the folder RAR walks itself, absolute
};

// The same command twice: as the one line a user would read (names in double quotes, switches
// that hold blanks or quotes quoted so they stay one argument), and as the argument vector that
// is really run, program not included.
struct RarCommand {
    std::string commandLine;
    std::vector<std::string> arguments;
};

// The add command: "a", then "-r" (base job, recursive), "-dh" (read shared), "-u" (incremental),
// "-m5" or "-m3", "-ol" (links as links), "-x*<item>" per excluded extension item,
// "-x@<exclude list>", "-x<file>" per excluded file, the password switch (RarPasswordSwitch),
// "-rr<n>%", the output name, and "@<list file>" (incremental) or the search path joined with
// "*.*" (base). A name beginning with '-' gets "./" in front (see FileOperand), so that RAR never
// takes it for a switch.
RarCommand BuildRarCommand(const RarCommandInput& input);

// The test, repair and extract commands, program first. Repair writes its copy into folder;
// extract writes every member into folder, replacing files without asking.
std::vector<std::string> RarTestArgs(const std::string& rarExe, const std::string& archive,
                                     const std::string& password);
std::vector<std::string> RarRepairArgs(const std::string& rarExe, const std::string& archive,
                                       const std::string& password, const std::string& folder);
std::vector<std::string> RarExtractArgs(const std::string& rarExe, const std::string& archive,
                                        const std::string& password, const std::string& folder);

// Where RAR's repair of an archive writes: "fixed.<name>" when it mended the archive,
// "rebuilt.<name>" when it could mend it only partly, both beside the archive.
struct RarRepairCopies {
    std::string folder; // the archive's folder with its separator, "./" for a bare name
    std::string name;   // the archive's file name
    std::string fixed;
    std::string rebuilt;
};
RarRepairCopies RarRepairCopiesOf(const std::string& archive);

// Appends one chunk of RAR's captured console output to output, cleaned for reading: zero
// bytes are dropped (the text after them is kept), each backspace becomes three blanks, and
// each percentage figure (the run of non-blank characters ending in '%') is removed. Every
// chunk is followed by a carriage return of its own.
void AppendRarOutput(std::string& output, std::string_view chunk);

// Collects a tool's output chunk by chunk with AppendRarOutput, holding back a UTF-8 character
// that a read split in two, with the start of its word, until its rest arrives: "Bücher" read as
// "B\xc3" and "\xbccher" stays "Bücher" rather than gaining a carriage return inside it.
class RarOutputCollector {
public:
    void append(std::string_view chunk);
    // Everything collected, with a held-back incomplete character as it came.
    std::string text() const;

private:
    std::string output_;
    std::string pending_;
};

// The lines of RAR's output about problems ("Cannot open <file>" with the reason after it,
// warnings and errors), one a line; empty when there are none.
std::string RarProblemLines(const std::string& output);

// The same, for output that arrives in chunks: only the problem lines are kept, so that the
// listing of a million files costs no memory.
class RarProblemCollector {
public:
    void add(std::string_view chunk);
    // The problem lines so far, the last line counted even without its line break.
    std::string text();

private:
    void takeLine();

    std::string line_;
    std::string problems_;
    bool reasonFollows_ = false;
};

} // namespace vd
