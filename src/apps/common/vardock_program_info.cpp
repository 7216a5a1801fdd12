/*
 * Holds the fixed texts that vardock prints for --help and --version. A table gives one line to
 * each option, and the description below it adds the usage summary and the longer notes on console
 * runs, selection of files, restoring and exit codes. The accessor at the end hands both to the
 * shared help writer, which prints the summary, then the table, then the notes. Nothing here
 * parses an option; these are only words, so a change in the behaviour they describe has to be
 * carried over by hand.
 */
#include "program_info.h"

namespace vd {

namespace {

// Rows are printed in this order, with the general options first, then those that go with -run,
// -console and -restore. The longest synopsis, "-incremarchive FILE", has 19 characters, so the
// explanations start after 2 blanks of indent and a column of 21, that is, after 23 characters.
// The explanation of -to has 56 characters and makes a line of 79; one longer than 57 would run
// past 80 columns. A longer name or placeholder than that of -incremarchive would push every
// explanation to the right.
constexpr ProgramOption kOptions[] = {
    {"-rarexe", "FILE", "path of RAR's console program (needed for RAR only)"},
    {"-origarchive", "FILE", "the base archive (.zip or .rar)"},
    {"-path", "FOLDER", "the folder to search for new or changed files"},
    {"-incremarchive", "FILE", "the incremental archive to write (default: dated name)"},
    {"-excludeext", "LIST", "name endings to leave out: .tmp,.bak (any letter case)"},
    {"-excludedir", "LIST", "folders to leave out, each with all below it; commas"},
    {"-gdriveurl", "URL", "the address of the online drive"},
    {"-pw", "PASSWORD", "the archive password (other users can see it in ps)"},
    {"-pwfile", "FILE", "read the password from a file only you can read"},
    {"-profile", "NAME", "load the stored profile NAME under the other options"},
    {"-recursive", "", "include the files in the subfolders of the path"},
    {"-maxcompress", "", "use the best compression"},
    {"-recoveryrecord", "", "add a recovery record (RAR) or PAR2 files (ZIP)"},
    {"-readshared", "", "read files that other programs hold open (RAR)"},
    {"-run", "", "start the archive job as soon as the program is up"},
    {"-createbase", "", "with -run: create the base archive when it is missing"},
    {"-quit", "", "with -run: end the program after the archive step"},
    {"-console", "", "run the job without a window (see Console mode below)"},
    {"-dryrun", "", "with -console: list what it would archive, write nothing"},
    {"-restore", "", "restore from -origarchive's backup set (see Restoring)"},
    {"-to", "FOLDER", "with -restore: where to put the files (/ puts them back)"},
    {"-at", "YYYY-MM-DD", "with -restore: the state after the last job of that day"},
    {"-only", "PATH", "with -restore: only this file or folder (may repeat)"},
    {"-list", "", "with -restore: list the points in time, restore nothing"},
    {"-overwrite", "", "with -restore: replace existing files that differ"},
};

// The members must be named in the order ProgramInfo declares them, as designated initializers
// require. The help writer puts a line feed after the summary and another before the notes;
// together with the line feed that ends each text, this gives the blank lines between the
// sections. Without the final one in the summary, "Options:" would follow with no blank line. The
// notes are printed as they stand, without wrapping, so each source line carries its own break. A
// doubled backslash prints one, which lets a reader paste the two-line example commands into a
// shell. The table's "see Console mode below" and "see Restoring" point to headings in these
// notes, so the wording has to stay in step.
constexpr ProgramInfo kInfo = {
    .name = "vardock",
    .version = "v" VD_VERSION,
    .summary = "Backs up a folder into a base archive (ZIP or RAR), then into dated incremental\n"
               "archives that hold only the files that are new or changed since the base.\n",
    .options = kOptions,
    .notes = "An option starts with \"-\" or \"/\" in any letter case; a value option takes the\n"
             "next argument as its value, whatever it begins with (-excludedir /run). Options\n"
             "fill the window's fields and check boxes in place of the stored profile (an\n"
             "absent switch leaves its box unchecked), and at the end they are saved as the\n"
             "profile \"Untitled\". With -profile NAME the stored profile is loaded first and\n"
             "only the options given change it; nothing is saved then.\n"
             "\n"
             "Console mode: -console runs the job without a window. An unknown option or a\n"
             "stray argument is refused. Each message goes to standard error, between a\n"
             "first line (date, job kind, folder, archive) and a last line (files, bytes,\n"
             "time, outcome). The question about a missing output folder is answered Yes\n"
             "(the folder is created), every other question No. Without a display, -run\n"
             "-quit runs the same way. The password comes from -pw, -pwfile or the\n"
             "environment variable VARDOCK_PASSWORD (removed from the environment at once),\n"
             "else, with -profile, from the stored profile; an incremental job over an\n"
             "encrypted base without its password is refused. RAR still gets the password\n"
             "on its command line (-p), where other users can see it.\n"
             "Exit codes: 0 every selected file archived, or nothing was new; 1 failed, no\n"
             "archive written; 2 usage error; 3 an archive was written, but something was\n"
             "left out or not made (unreadable files, PAR2 files, state record).\n"
             "\n"
             "What is archived: every file, symbolic link (as a link, never followed) and\n"
             "empty folder under the path, names exactly as on disk. A file counts as\n"
             "changed when its size differs from the base archive's copy or its time\n"
             "differs by a second or more; for bases that hold only local DOS times (other\n"
             "writers, older versions) when it is more than two hours newer. The backup\n"
             "set itself (archives, PAR2 files) is left out when it lies under the path.\n"
             "\n"
             "Example, a daily backup that creates the base archive on its first run:\n"
             "  vardock -console -origarchive /backup/docs.zip -path /home/me/Documents \\\n"
             "      -recursive -maxcompress -createbase -run -quit\n"
             "-dryrun lists on standard output what that run would archive (why, size,\n"
             "path), then the totals, and writes nothing.\n"
             "\n"
             "Restoring: -console -restore puts back the newest point in time of the backup\n"
             "set (the base archive and its incremental archives), or with -at the state\n"
             "after the last job on or before that day: files deleted by then stay away.\n"
             "The files go below -to under their full paths. -only takes a path as stored\n"
             "(home/me/Documents/letter.odt) or an absolute one. Existing files that differ\n"
             "are kept and listed unless -overwrite is given. Without -pw, -pwfile or\n"
             "VARDOCK_PASSWORD the stored profile's password (that of -profile NAME, else\n"
             "the last one) is used. -list prints each point's date and time, files,\n"
             "size and archive. Without -console and with a display, -restore opens the\n"
             "restore window.\n"
             "  vardock -console -restore -origarchive /backup/docs.zip -at 2024-06-19 \\\n"
             "      -to /tmp/restore -only /home/me/Documents/letter.odt\n"
             "\n"
             "Exit codes of -restore: 0 everything asked for is in place, 1 nothing was\n"
             "restored (no such backup set or point), 2 a usage error, 3 some files were\n"
             "skipped or failed.\n",
};

} // namespace

// The reference stays valid for the whole run, since it names a constant with static storage. That
// constant is initialized at compile time, so a call made while other static objects are still
// being built also finds it complete.
const ProgramInfo& VardockProgramInfo() {
    return kInfo;
}

} // namespace vd
