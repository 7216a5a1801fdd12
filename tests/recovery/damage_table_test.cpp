/*
 * Damages real archives in known places and checks that the verdict, the message and the console's
 * exit code agree on what is wrong. The DamageTable fixture writes the same 200 source files for
 * each test and zips them; layoutOf finds the bytes to damage, and the tests then call VerifyZip,
 * Verify or Repair with a fake user interface and RunRecoveryConsole on the same archive. Tests
 * that look at a message put a fresh fake in ui first where an earlier step may have left entries.
 * The PAR2 tests need par2 installed, and unzip serves as a second opinion on the number of bad
 * members. The last test checks command lines and needs no archive.
 */
#include "arg_parser.h"
#include "console_recovery.h"
#include "damage_tools.h"
#include "file_utils.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "recovery_fixture.h"
#include "repair.h"
#include "state_record.h"
#include "verify.h"
#include "verify_zip.h"
#include "zip_writer.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace vd {
namespace {

// The start of a title; the tests append the number of bad members, as in corrupt + "1". Messages
// break lines with \r, which the console prints as \n.
const std::string corrupt = "CRC Errors found in the Archive.\r\rCorrupt files: ";
// Without a PAR2 set this and the next text are the message's title; with a set they move into its
// text, below the set's verdict.
const std::string wrongPassword =
    "Wrong password.\r\rThe password does not fit the archive's encrypted files.";
const std::string passwordRequired =
    "Password required.\r\rThe archive is encrypted. Enter its password and verify it again.";

// Reads a little-endian number from its highest byte down: the bytes 34 12 give 0x12 first, then
// 0x1234. The cast keeps bytes from 0x80 up from being sign-extended. The caller must make sure
// that all the bytes lie inside the string.
uint64_t le(const std::string& s, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

// Where the parts of an archive's first member lie.
struct Layout {
    size_t centralDirectory; // the first directory record
    size_t localHeader;
    size_t data; // after the local header's name and extra field
};

// Follows the ZIP format from the end record to the directory, and from its first record to the
// local header. That header has 30 fixed bytes, then the name and the extra field, whose lengths
// are at 26 and 28. With the header at 0, the 13 characters of data/f000.txt and no extra field,
// the data starts at 43. Both records must still be intact, so call it before the damage is done;
// without an end record the offsets mean nothing.
Layout layoutOf(const std::string& zip) {
    const size_t eocd = zip.rfind(std::string("PK\5\6", 4));
    const size_t cd = le(zip, eocd + 16, 4);
    const size_t local = le(zip, cd + 42, 4);
    return {cd, local, local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2)};
}

// Verify and Repair as a user meets them, with real par2 on the PATH, over an archive of 200
// members written by our own ZIP component.
class DamageTable : public test::RecoveryTest {
protected:
    void SetUp() override {
        RecoveryTest::SetUp();
        // Set after the base class's SetUp so that this value is the one that stays; the tests run
        // the installed par2 and unzip.
        setenv("PATH", "/usr/bin:/bin", 1);
        // A fixed seed, and plain remainders instead of a library distribution, give the same
        // files on every run and with every standard library.
        std::mt19937 random(7);
        for (int i = 0; i < 200; ++i) {
            // Sizes run from 500 to 2999 characters, long enough that the tests can damage a byte
            // 40 places into the first member's data.
            std::string text(500 + random() % 2500, ' ');
            for (char& c : text)
                c = "abcdefghij \n"[random() % 12];
            // The names run from data/f000.txt to data/f199.txt. The first one is the member that
            // layoutOf points at and that the expected messages name.
            char name[32];
            std::snprintf(name, sizeof name, "data/f%03d.txt", i);
            const std::string path = dir.write(std::string("src/") + name, text);
            // A fixed time: a reader also takes the high byte of a member's DOS time for the
            // encryption header's check byte, so with the clock's time a damaged check byte
            // passed for eight minutes of each day.
            const timespec times[2] = {{fixedTime, 0}, {fixedTime, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            items.push_back({path, name});
        }
    }
    // 2024-06-19 03:50 UTC, whose DOS time differs from the damaged check byte in every zone.
    static constexpr time_t fixedTime = 1718769000;
    // Zips whatever items holds at the time of the call, so a test that changes the list gets a
    // different archive.
    std::string write(const std::string& name, const std::string& password) {
        const std::string archive = dir.file(name);
        AddFilesToZip(archive, items, {5, password, true});
        return archive;
    }
    // Runs the console as a user would and returns its exit code. -pw is part of the command
    // whatever the password is, and the printed text is handed back when output is given.
    int console(const std::string& command, const std::string& archive, const std::string& password,
                std::string* output = nullptr) {
        std::ostringstream err;
        const int code =
            RunRecoveryConsole({"ruvelin", "-console", command, archive, "-pw", password}, err);
        if (output)
            *output = err.str();
        return code;
    }
    // Members "unzip -t" calls bad.
    int unzipBad(const std::string& archive, const std::string& password) {
        // Collects the whole output before splitting it, so a line that arrives in two pieces is
        // still read as one.
        std::string out;
        RunProgram({"unzip", "-t", "-P", password, archive},
                   {.onOutput = [&](std::string_view c) { out += c; }});
        std::istringstream lines(out);
        int ok = 0, members = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("    testing: ", 0) == 0 || line.rfind("file #", 0) == 0) {
                ++members;
                ok += line.size() >= 2 && line.compare(line.size() - 2, 2, "OK") == 0;
            }
        // Counting from the full 200 makes a member that unzip does not report at all a bad one:
        // 197 lines ending in OK give 3. The archive must therefore hold all the members of the
        // fixture.
        return 200 - ok;
    }
    std::vector<ZipAddItem> items;
};

TEST_F(DamageTable, EveryCaseGetsItsVerdictAndExitCode) {
    const std::string plain = write("plain.zip", ""), encrypted = write("crypt.zip", "pw");
    // crypt picks the archive, password is what the verification is given; the two are separate so
    // that an encrypted archive can be tried with a wrong password or none.
    struct Case {
        const char* name;
        bool crypt;
        std::string password;
        std::function<void(std::string& zip)> damage;
        std::string verdict; // the message's title
        std::string detail;  // found in the message's text
        int exitCode;
    };
    // Finds the place in the still undamaged copy and then inverts one bit there, which changes
    // the byte whatever its value was.
    auto flip = [](std::function<size_t(const Layout&)> where) {
        return [where](std::string& zip) { zip[where(layoutOf(zip))] ^= 0x10; };
    };
    // The places follow the ZIP format. Byte 1 of the local header is in its signature, byte 11 of
    // encrypted data is the last of the 12-byte encryption header, which holds the check byte, and
    // byte 16 of a directory record starts the stored CRC. Cutting off 100 bytes takes the end
    // record along, so the file no longer passes for a ZIP archive. Damage gives 2, while a
    // password that is wrong or missing gives 3.
    const Case cases[] = {
        {"intact", false, "", [](std::string&) {}, "Verification successful", "", 0},
        {"intact, encrypted", true, "pw", [](std::string&) {}, "Verification successful", "", 0},
        {"bit flipped in member data", false, "", flip([](const Layout& l) { return l.data + 40; }),
         corrupt + "1", "data/f000.txt: ", 2},
        {"bit flipped in a local header", false, "",
         flip([](const Layout& l) { return l.localHeader + 1; }), corrupt + "1",
         "data/f000.txt: bad local header", 2},
        {"encryption header damaged, right password", true, "pw",
         flip([](const Layout& l) { return l.data + 11; }), corrupt + "1",
         "data/f000.txt: bad encryption header", 2},
        {"bit flipped in the central directory", false, "",
         flip([](const Layout& l) { return l.centralDirectory + 16; }), corrupt + "1",
         "data/f000.txt: CRC mismatch", 2},
        {"truncated", false, "", [](std::string& zip) { zip.resize(zip.size() - 100); },
         "Invalid zip file: Not a zip archive", "", 2},
        {"wrong password", true, "wrong", [](std::string&) {}, wrongPassword, "", 3},
        {"no password for an encrypted archive", true, "", [](std::string&) {}, passwordRequired,
         "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy in memory and writes it to case.zip, so the two source
        // archives stay intact for the cases that follow.
        std::string zip = ReadFileToString(c.crypt ? encrypted : plain);
        c.damage(zip);
        const std::string archive = dir.file("case.zip");
        WriteStringToFile(archive, zip);
        ui = test::FakeUserInterface();
        int crcErrors = 0;
        // A verdict's numeric value is also the console's exit code, so one expected number serves
        // for this call and for the console run below. Renumbering Verdict would change what
        // scripts see.
        EXPECT_EQ(static_cast<int>(VerifyZip(ui, archive, c.password, crcErrors)), c.exitCode);
        // Stops here on failure, since the next lines read the last entry.
        ASSERT_EQ(ui.entries.size(), 1u);
        EXPECT_EQ(ui.last().title, c.verdict);
        EXPECT_NE(ui.last().text.find(c.detail), std::string::npos) << ui.last().text;
        EXPECT_EQ(console("-verify", archive, c.password), c.exitCode);
    }
}

TEST_F(DamageTable, TheDamageToolsHarmIsCountedMemberByMemberAsUnzipCountsIt) {
    for (const std::string password : {"", "pw"}) {
        SCOPED_TRACE("password \"" + password + "\"");
        const std::string archive = write("damaged.zip", password);
        DamageArchive(ui, archive, [] { return 7u; });
        // unzip counts first and its number becomes the expected one: if it finds 3 bad members,
        // the title must end in "Corrupt files: 3" and crcErrors must be 3.
        const int bad = unzipBad(archive, password);
        // Agreement on no bad member or a single one would say little about counting, so the
        // damage must hit at least two.
        EXPECT_GT(bad, 1);
        // DamageArchive was given the same ui; a new one keeps anything it may have shown out of
        // the titles compared below.
        ui = test::FakeUserInterface();
        int crcErrors = 0;
        EXPECT_EQ(VerifyZip(ui, archive, password, crcErrors), Verdict::NotRepairable);
        EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{corrupt + std::to_string(bad)});
        EXPECT_EQ(crcErrors, bad);
        EXPECT_EQ(console("-verify", archive, password), 2);
    }
}

TEST_F(DamageTable, APar2SetRepairsOnlyTheArchiveItBelongsTo) {
    const auto tool = FindPar2Tool();
    // The tool is an optional value that is dereferenced below, so the test has to end here when
    // none was found.
    ASSERT_TRUE(tool) << "par2 is not installed";
    const std::string archive = write("backup.zip", "");
    // The set is made while the archive is intact; it describes these very bytes, which the repair
    // must bring back.
    ASSERT_EQ(RunProgram(Par2CreateArgs(*tool, archive)).code(), 0);
    const std::string original = ReadFileToString(archive);
    const RecoveryInputs inputs{archive, "", ""};

    // Good set after damage: found, repaired to the very bytes, the damaged copy named.
    std::string damaged = original;
    damaged[layoutOf(damaged).data + 40] ^= 0x10;
    WriteStringToFile(archive, damaged);
    EXPECT_EQ(Verify(ui, inputs, nullptr), Verdict::Repairable);
    EXPECT_EQ(ui.last().title, "Verification failed.\r\rRepair is possible");
    EXPECT_EQ(console("-verify", archive, ""), 1);
    // Starts as NotTested, so the Intact checked below must have been put there by Repair.
    Verdict verdict = Verdict::NotTested;
    // Repair returns false although the archive was mended. The outcome is in verdict, so do not
    // read the return value as success or failure.
    EXPECT_FALSE(Repair(ui, inputs, &verdict));
    EXPECT_EQ(verdict, Verdict::Intact);
    EXPECT_EQ(ui.last().title, "File was successfully repaired.");
    EXPECT_EQ(ui.last().text, "The damaged archive was kept as:\r" + archive + ".1");
    EXPECT_EQ(ReadFileToString(archive), original);
    EXPECT_EQ(console("-verify", archive, ""), 0);

    // Stale set: the archive written again, intact, beside the set of its earlier version.
    std::filesystem::remove(archive + ".1");
    // One member fewer gives an intact archive whose bytes differ from those the PAR2 set
    // describes. The set itself is left as it was.
    items.pop_back();
    AddFilesToZip(archive, items, {5, "", true});
    const std::string newer = ReadFileToString(archive);
    ui = test::FakeUserInterface();
    EXPECT_EQ(Verify(ui, inputs, nullptr), Verdict::Intact);
    EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{StalePar2VerifyText});
    EXPECT_EQ(console("-verify", archive, ""), 0);
    // Here a repair would bring back the old 200-member archive and lose the newer one. The
    // unchanged bytes and the absence of a ".1" copy below show that nothing was replaced.
    EXPECT_FALSE(Repair(ui, inputs, &verdict));
    EXPECT_EQ(ui.last().title, StalePar2RepairText);
    EXPECT_EQ(console("-repair", archive, ""), 0);
    EXPECT_EQ(ReadFileToString(archive), newer);
    EXPECT_FALSE(std::filesystem::exists(archive + ".1"));
}

// With a PAR2 set beside it, the set's verdict comes with what the member test found: the
// damaged members by name, or that the password kept it from testing them.
TEST_F(DamageTable, ThePar2VerdictNamesTheDamagedMembers) {
    const auto tool = FindPar2Tool();
    ASSERT_TRUE(tool) << "par2 is not installed";
    const std::string plain = write("plain.zip", ""), encrypted = write("crypt.zip", "pw");
    // Both sets are made before any damage, and all the cases below share them.
    for (const std::string& archive : {plain, encrypted})
        ASSERT_EQ(RunProgram(Par2CreateArgs(*tool, archive)).code(), 0);
    const std::string repairable = "Verification failed.\r\rRepair is possible";
    // Unlike in the table without a set, detail must stand at the start of the message's text, not
    // just somewhere in it.
    struct Case {
        const char* name;
        bool crypt;
        std::string password;
        std::function<void(std::string& zip)> damage;
        std::string verdict; // the message's title
        std::string detail;  // the message's text
        int exitCode;
    };
    auto flipData = [](std::string& zip) { zip[layoutOf(zip).data + 40] ^= 0x10; };
    // The set decides the title and the exit code, and the member test adds the text. A wrong
    // password alone gives 3 without a set; here the same password with a flipped bit gives 1,
    // because the set can still mend the archive.
    const Case cases[] = {
        {"bit flipped in member data", false, "", flipData, repairable,
         "Corrupt files: 1\rdata/f000.txt: ", 1},
        {"bit flipped, right password", true, "pw", flipData, repairable,
         "Corrupt files: 1\rdata/f000.txt: ", 1},
        {"bit flipped, wrong password", true, "wrong", flipData, repairable, wrongPassword, 1},
        {"bit flipped, no password", true, "", flipData, repairable, passwordRequired, 1},
        {"truncated", false, "", [](std::string& zip) { zip.resize(zip.size() - 100); }, repairable,
         "Invalid zip file: Not a zip archive", 1},
        {"every member overwritten", false, "",
         [](std::string& zip) {
             // Overwrites everything before the central directory. The directory still lists the
             // members, so all 200 are tested and counted as corrupt, and so much is lost that the
             // set cannot repair it.
             std::fill(zip.begin(), zip.begin() + layoutOf(zip).centralDirectory, 'x');
         },
         "Verification failed.\r\rRepair is not possible", "Corrupt files: 200\r", 2},
        // The set confirms every byte: a password that does not fit does not make it damaged.
        {"intact, wrong password", true, "wrong", [](std::string&) {},
         "Verification successful using the PAR Recovery record.", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = c.crypt ? encrypted : plain;
        // The damage goes into the archive itself, not a copy, because the set lies beside it. The
        // saved bytes are put back at the end of the loop for the next case.
        const std::string original = ReadFileToString(archive);
        std::string zip = original;
        c.damage(zip);
        WriteStringToFile(archive, zip);
        ui = test::FakeUserInterface();
        EXPECT_EQ(static_cast<int>(Verify(ui, {archive, "", c.password}, nullptr)), c.exitCode);
        ASSERT_EQ(ui.entries.size(), 1u);
        EXPECT_EQ(ui.last().title, c.verdict);
        EXPECT_EQ(ui.last().text.substr(0, c.detail.size()), c.detail);
        std::string err;
        EXPECT_EQ(console("-verify", archive, c.password, &err), c.exitCode);
        // The console prints the title, a line break and the text, with \n for each \r. A flipped
        // bit gives "Verification failed.", an empty line, "Repair is possible" and then "Corrupt
        // files: 1". What follows, such as the reason for the member, is not compared.
        std::string shown = c.verdict + "\r" + c.detail;
        std::replace(shown.begin(), shown.end(), '\r', '\n');
        EXPECT_EQ(err.substr(0, shown.size()), shown);
        WriteStringToFile(archive, original);
    }
}

// A set that also holds the archive's state record: a damaged or missing record is no stale set.
// Verify says what is wrong; Repair puts the record back and leaves the intact archive alone.
TEST_F(DamageTable, ADamagedStateRecordIsRepairedAndTheArchiveLeftAlone) {
    const auto tool = FindPar2Tool();
    ASSERT_TRUE(tool) << "par2 is not installed";
    const std::string archive = write("backup.zip", "");
    const std::string record = StateRecordPath(archive);
    // A default record is enough: the test compares the file's bytes and does not look at what
    // they say.
    WriteStringToFile(record, EncodeStateRecord(StateRecord{}));
    // The record goes into the set as a further file, so par2 can restore it even when it is gone.
    ASSERT_EQ(RunProgram(Par2CreateArgs(*tool, archive, {record})).code(), 0);
    const std::string original = ReadFileToString(archive);
    const std::string originalRecord = ReadFileToString(record);
    const RecoveryInputs inputs{archive, "", ""};
    // The first round damages the record and the second deletes it; both must lead to the same
    // messages and the same repair.
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "damaged");
        if (missing) {
            std::filesystem::remove(record);
        } else {
            std::string damaged = originalRecord;
            // Exclusive or with a value other than zero changes the byte whatever it was, so the
            // record is sure to differ from the one in the set.
            damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
            WriteStringToFile(record, damaged);
        }
        ui = test::FakeUserInterface();
        // Repairable although the archive itself is intact, since a file of its set is not.
        EXPECT_EQ(Verify(ui, inputs, nullptr), Verdict::Repairable);
        EXPECT_EQ(ui.last().title, CompanionDamagedText);
        EXPECT_EQ(console("-verify", archive, ""), 1);
        Verdict verdict = Verdict::NotTested;
        EXPECT_FALSE(Repair(ui, inputs, &verdict));
        EXPECT_EQ(verdict, Verdict::Intact);
        EXPECT_EQ(ReadFileToString(record), originalRecord);
        EXPECT_EQ(ReadFileToString(archive), original);
        // Clears away a copy of the damaged record, so the second round starts as the first did.
        // Removing a file that does not exist is no error here.
        std::filesystem::remove(record + ".1");
    }
}

// The password of a console run: -pw, else a private -pwfile, else the one handed over in
// RUVELIN_PASSWORD; an unusable source is refused before anything is tested.
TEST_F(DamageTable, TheConsolePasswordComesFromTheLineAFileOrTheHandOver) {
    const std::string archive = write("crypt.zip", "pw");
    // The second line shows that the password is the file's first line and not its whole content.
    const std::string file = dir.write("pw.txt", "pw\nsecond line\n");
    const std::string wrongFile = dir.write("wrong.txt", "wrong\n");
    // A password file must be closed to other users, so the usable ones get 0600 and the one meant
    // to be refused gets 0644.
    chmod(file.c_str(), 0600);
    chmod(wrongFile.c_str(), 0600);
    const std::string readable = dir.write("readable.txt", "pw\n");
    chmod(readable.c_str(), 0644);
    // handed stands for RUVELIN_PASSWORD. Where two sources disagree, the exit code tells which
    // one was used: the good file with "wrong" handed over gives 0, the wrong file with "pw"
    // handed over gives 3. There is no falling back either: with an unreadable or too open file
    // the right password is handed over, and the run still ends as a usage error.
    struct Case {
        std::vector<std::string> options;
        std::string handed;
        int exitCode;
        std::string firstLine;
    } cases[] = {
        {{"-pwfile", file}, "", 0, "Verification successful"},
        {{}, "pw", 0, "Verification successful"},
        {{}, "wrong", 3, "Wrong password."},
        {{}, "", 3, "Password required."},
        {{"-pwfile", file}, "wrong", 0, "Verification successful"},
        {{"-pw", "pw"}, "wrong", 0, "Verification successful"},
        {{"-pwfile", wrongFile}, "pw", 3, "Wrong password."},
        {{"-pwfile", readable},
         "pw",
         ConsoleUsageExit,
         "ruvelin: The password file \"" + readable + "\" may be read or written by other users"},
        {{"-pwfile", dir.file("none")},
         "pw",
         ConsoleUsageExit,
         "ruvelin: Cannot open the password file"},
        {{"-pw", "pw", "-pwfile", file},
         "",
         ConsoleUsageExit,
         "ruvelin: -pw and -pwfile both give a password; give one of them."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"ruvelin", "-console", "-verify", archive};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(JoinCommandLine(args) + " handed \"" + c.handed + "\"");
        std::ostringstream err;
        // The password is handed over as an argument, so the test does not have to change its own
        // environment.
        EXPECT_EQ(RunRecoveryConsole(args, err, c.handed), c.exitCode);
        EXPECT_EQ(err.str().substr(0, c.firstLine.size()), c.firstLine) << err.str();
    }
}

// Needs no fixture: these command lines are refused before a.zip is looked for, and no such file
// is made.
TEST(RecoveryConsole, AnUnusableCommandLineIsAUsageError) {
    using Strings = std::vector<std::string>;
    struct Case {
        // What follows "ruvelin -console", which the loop puts in front.
        Strings args;
        std::string error; // the line before the usage; none when the usage says it all
    } cases[] = {
        {{}, ""},
        {{"-verify", "a.zip", "-repair", "a.zip"}, ""},
        {{"-verify"}, "-verify: needs a value."},
        {{"-verify", "a.zip", "-bogus", "foo"}, "-bogus: unknown option; see ruvelin --help."},
        {{"-verfy", "a.zip"}, "-verfy: unknown option; did you mean -verify?"},
        {{"-verify", "a.zip", "/PWFIL", "f"}, "/PWFIL: unknown option; did you mean -pwfile?"},
        {{"-verify", "a.zip", "b.zip"},
         "\"b.zip\": not an option, and no option takes a value here (a path is given after the "
         "option it belongs to, such as -verify FILE)."},
        // The rest of an unquoted password is not repeated on the screen.
        {{"-verify", "a.zip", "-pw", "my", "secret"},
         "an argument after -pw's value is not an option; a password with blanks must be given "
         "in quotes, as one argument."},
        {{"-origarchive", "a.zip"},
         "-origarchive: not used with -console; give the archive after -verify or -repair."},
    };
    for (const Case& c : cases) {
        Strings args{"ruvelin", "-console"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(JoinCommandLine(args));
        std::ostringstream err;
        EXPECT_EQ(RunRecoveryConsole(args, err), ConsoleUsageExit);
        // For a lone -verify this is "ruvelin: -verify: needs a value.", a line break and the
        // start of the usage. A case without an error expects the usage to come first.
        const std::string expected = (c.error.empty() ? "" : "ruvelin: " + c.error + "\n") +
                                     "Usage: ruvelin -console -verify FILE";
        EXPECT_EQ(err.str().substr(0, expected.size()), expected);
        EXPECT_NE(err.str().find("Exit codes: 0 intact"), std::string::npos);
    }
    // Options in any letter case, and a path that is no option.
    std::ostringstream err;
    // Both arguments begin with a slash: the first is matched as an option, the second is taken as
    // that option's value. A file that is not there gives 3, not the usage error.
    EXPECT_EQ(RunRecoveryConsole({"ruvelin", "-console", "/Verify", "/nonexistent/a.zip"}, err), 3);
    EXPECT_EQ(err.str(), "File not found:\n\n/nonexistent/a.zip\n");
}

} // namespace
} // namespace vd
