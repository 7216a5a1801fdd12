// Checks the scheduled-backup unit files on any machine, systemd or not: their lines parse as a
// unit file, and the timer starts a one-shot service that runs the job. systemd_verify_test.sh
// lets systemd itself check them where systemd-analyze is installed.
#include "file_utils.h"

#include <gtest/gtest.h>

#include <cctype>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vd {
namespace {

struct UnitFile {
    // section -> key -> values, in order (a key may be given more than once)
    std::map<std::string, std::map<std::string, std::vector<std::string>>> sections;
    std::vector<std::string> errors;

    std::vector<std::string> values(const std::string& section, const std::string& key) const {
        const auto s = sections.find(section);
        if (s == sections.end()) {
            return {};
        }
        const auto k = s->second.find(key);
        return k == s->second.end() ? std::vector<std::string>{} : k->second;
    }
};

bool IsKey(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

// Reads the unit-file syntax: blank lines, comments (# or ;), [Section] headers and Key=Value
// lines inside a section. Anything else is an error.
UnitFile ParseUnit(const std::string& text) {
    UnitFile unit;
    std::istringstream lines(text);
    std::string line;
    std::string section;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            if (line.size() < 3 || line.back() != ']') {
                unit.errors.push_back(where + "bad section header");
            } else {
                section = line.substr(1, line.size() - 2);
                unit.sections[section];
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || !IsKey(line.substr(0, equals))) {
            unit.errors.push_back(where + "not Key=Value");
        } else if (section.empty()) {
            unit.errors.push_back(where + "outside a section");
        } else {
            unit.sections[section][line.substr(0, equals)].push_back(line.substr(equals + 1));
        }
    }
    return unit;
}

UnitFile Unit(const std::string& name) {
    return ParseUnit(ReadFileToString(std::string(VD_SOURCE_DIR) + "/data/systemd/" + name));
}

TEST(UnitSyntaxTest, ReportsLinesThatAreNotUnitSyntax) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {
             Case{"Description=x\n", "line 1: outside a section"},
             Case{"# note\n\n[Unit\n", "line 3: bad section header"},
             Case{"[Unit]\nDescription\n", "line 2: not Key=Value"},
             Case{"[Unit]\n=x\n", "line 2: not Key=Value"},
             Case{"[Unit]\nDescrip tion=x\n", "line 2: not Key=Value"},
             Case{"[Unit]\n ExecStart=x\n", "line 2: not Key=Value"},
         }) {
        EXPECT_EQ(ParseUnit(c.text).errors, std::vector<std::string>{c.error}) << c.text;
    }
    const UnitFile good = ParseUnit("; note\n[Service]\nExecStart=a b=c\nExecStart=d\n");
    EXPECT_TRUE(good.errors.empty());
    EXPECT_EQ(good.values("Service", "ExecStart"), (std::vector<std::string>{"a b=c", "d"}));
}

TEST(BackupUnitsTest, ServiceRunsTheJobOnce) {
    const UnitFile service = Unit("vardock-backup.service");
    EXPECT_EQ(service.errors, std::vector<std::string>{});
    EXPECT_EQ(service.values("Unit", "Description").size(), 1u);
    EXPECT_EQ(service.values("Service", "Type"), std::vector<std::string>{"oneshot"});
    const std::vector<std::string> exec = service.values("Service", "ExecStart");
    ASSERT_EQ(exec.size(), 1u);
    EXPECT_TRUE(exec[0].starts_with("%h/.local/bin/vardock ")) << exec[0];
    // A service started by a timer must not be enabled on its own.
    EXPECT_EQ(service.sections.count("Install"), 0u);
}

TEST(BackupUnitsTest, TimerStartsTheServiceDailyAndCatchesUp) {
    const UnitFile timer = Unit("vardock-backup.timer");
    EXPECT_EQ(timer.errors, std::vector<std::string>{});
    // Without Unit= a timer starts the service of its own name.
    EXPECT_TRUE(timer.values("Timer", "Unit").empty());
    EXPECT_EQ(timer.values("Timer", "OnCalendar"), std::vector<std::string>{"daily"});
    EXPECT_EQ(timer.values("Timer", "Persistent"), std::vector<std::string>{"true"});
    EXPECT_EQ(timer.values("Install", "WantedBy"), std::vector<std::string>{"timers.target"});
}

} // namespace
} // namespace vd
