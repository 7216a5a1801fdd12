// The programs ignore an unknown or misspelled option without a word, so a wrong option in an
// example the user copies (a README command, the scheduled-backup unit) would silently change
// what the backup does. These tests hold every documented call to the options the programs know.
#include "program_info.h"

#include "file_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace vd {
namespace {

using Call = std::vector<std::string>;

std::string Source(const std::string& relative) {
    return ReadFileToString(std::string(VD_SOURCE_DIR) + "/" + relative);
}

// Splits one command line into words at blanks; double and single quotes keep blanks inside a
// word and are dropped.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

bool EndsCall(const std::string& word) {
    return word.find_first_of(";&|<>") == 0 ||
           (word.size() > 1 && std::isdigit(static_cast<unsigned char>(word[0])) && word[1] == '>');
}

bool NamesProgram(const std::string& word, const std::string& program) {
    return word == program || (word.size() > program.size() && word.ends_with("/" + program));
}

// The calls of a program in command lines: the words after a word that names the program
// ("vardock", or a path ending in "/vardock") up to the end of the line or a shell operator
// (a word that begins with one, or a semicolon that ends a word).
// A line ending in a backslash goes on in the next one.
std::vector<Call> Calls(const std::vector<std::string>& lines, const std::string& program) {
    std::vector<Call> calls;
    std::string logical;
    for (const std::string& line : lines) {
        if (line.ends_with("\\")) {
            logical += line.substr(0, line.size() - 1) + " ";
            continue;
        }
        logical += line;
        const std::vector<std::string> words = Words(logical);
        logical.clear();
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (!NamesProgram(words[i], program)) {
                continue;
            }
            Call call;
            for (++i; i < words.size() && !EndsCall(words[i]); ++i) {
                if (words[i].ends_with(";")) {
                    call.push_back(words[i].substr(0, words[i].size() - 1));
                    break;
                }
                call.push_back(words[i]);
            }
            calls.push_back(call);
        }
    }
    return calls;
}

// The lines of a Markdown text that are code: indented by four blanks, or inside a fence.
std::vector<std::string> MarkdownCode(const std::string& text) {
    std::vector<std::string> code;
    std::istringstream lines(text);
    std::string line;
    bool fenced = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("```")) {
            fenced = !fenced;
        } else if (fenced || line.starts_with("    ")) {
            code.push_back(line);
        }
    }
    return code;
}

// A systemd unit's ExecStart= values.
std::vector<std::string> ExecStarts(const std::string& text) {
    std::vector<std::string> commands;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("ExecStart=")) {
            commands.push_back(line.substr(10));
        }
    }
    return commands;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const ProgramOption* FindOption(const ProgramInfo& info, const std::string& word) {
    for (const ProgramOption& option : info.options) {
        if (Lower(word) == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// What is wrong with one call: an option the program does not know, or a value option
// followed by another option or by nothing instead of its value.
std::vector<std::string> Faults(const Call& call, const ProgramInfo& info) {
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < call.size(); ++i) {
        const std::string& word = call[i];
        if (word.size() < 2 || word[0] != '-') {
            continue;
        }
        if (i == 0 && (word == "--help" || word == "--version")) {
            continue;
        }
        const ProgramOption* option = FindOption(info, word);
        if (option == nullptr) {
            faults.push_back("unknown option " + word);
        } else if (!option->value.empty()) {
            if (i + 1 == call.size() || call[i + 1].starts_with("-")) {
                faults.push_back(word + " has no value");
            }
            ++i;
        }
    }
    return faults;
}

struct Document {
    const char* name;
    const char* path;
    std::vector<std::string> (*commandLines)(const std::string&);
};

class DocumentedCommandsTest : public ::testing::TestWithParam<Document> {};

TEST_P(DocumentedCommandsTest, UseOnlyOptionsTheProgramsKnow) {
    const std::vector<std::string> lines = GetParam().commandLines(Source(GetParam().path));
    for (const ProgramInfo* info : {&VardockProgramInfo(), &RuvelinProgramInfo()}) {
        for (const Call& call : Calls(lines, std::string(info->name))) {
            for (const std::string& fault : Faults(call, *info)) {
                ADD_FAILURE() << GetParam().path << ": " << info->name << ": " << fault;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentedCommandsTest,
    ::testing::Values(Document{"Readme", "README.md", MarkdownCode},
                      Document{"BackupService", "data/systemd/vardock-backup.service", ExecStarts}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentedCommandsTest, HelpExampleUsesOnlyKnownOptions) {
    const char* argv[] = {"vardock", "--help"};
    std::ostringstream help;
    ASSERT_TRUE(HandleInfoOptions(2, argv, VardockProgramInfo(), help));
    std::vector<std::string> lines;
    std::istringstream text(help.str());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    const std::vector<Call> calls = Calls(lines, "vardock");
    ASSERT_FALSE(calls.empty());
    for (const Call& call : calls) {
        EXPECT_EQ(Faults(call, VardockProgramInfo()), std::vector<std::string>{});
    }
}

TEST(DocumentedCommandsTest, FindsCallsAndTheirFaults) {
    const std::vector<std::string> lines = {
        "    $HOME/.local/bin/vardock -console -PW \"my secret\" \\",
        "        -Recursive -recusive -path >>log 2>&1",
        "    vardock -origarchive -path /home -run; ruvelin -pw",
        "    vardocks -run",
    };
    const std::vector<Call> calls = Calls(lines, "vardock");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{"-console", "-PW", "my secret", "-Recursive", "-recusive", "-path"}));
    EXPECT_EQ(Faults(calls[0], VardockProgramInfo()),
              (std::vector<std::string>{"unknown option -recusive", "-path has no value"}));
    EXPECT_EQ(Faults(calls[1], VardockProgramInfo()),
              (std::vector<std::string>{"-origarchive has no value"}));
    const std::vector<Call> recoveryCalls = Calls(lines, "ruvelin");
    ASSERT_EQ(recoveryCalls.size(), 1u);
    EXPECT_EQ(Faults(recoveryCalls[0], RuvelinProgramInfo()),
              (std::vector<std::string>{"-pw has no value"}));
}

TEST(DocumentedCommandsTest, ScheduledBackupRunsUnattended) {
    // Without -console the timer's job would wait for a window, without -run it would do
    // nothing, and without -quit it would not end.
    const std::vector<Call> calls =
        Calls(ExecStarts(Source("data/systemd/vardock-backup.service")), "vardock");
    ASSERT_EQ(calls.size(), 1u);
    for (const char* option : {"-console", "-run", "-quit", "-origarchive", "-path"}) {
        EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), option), calls[0].end()) << option;
    }
}

} // namespace
} // namespace vd
