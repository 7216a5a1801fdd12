// A stand-in for RAR's console program in tests, where the real one cannot be installed.
//
//   rar a [switches] <archive> [<file>|<folder>|<mask>|@<listfile>]...
//       -r  recurse into folders      -u  add new files and replace older ones only
//       -dh, -y, -m0..-m5  accepted   -x<mask>, -x@<file>  exclude (a mask ending in '/' is a
//       -p<password>, -p-  accepted     folder, a mask with '/' is compared with the whole path)
//       -rr[<n>[%|p]]  recovery record of n percent (the stand-in's own kind, see recovery_data.h)
//   rar t [-p<password>] <archive>                  test: 0 intact, 3 damaged
//   rar r [-p<password>] <archive> [<destination>/] repair into fixed.<name> or rebuilt.<name>
//   rar x [-o+] [-p<password>] <archive> [<destination>/]  extract every member
//
// Archives are real RAR 5 archives with every member stored; passwords are accepted but nothing
// is encrypted. "--" ends the switches. Exit codes are RAR's (see commands.h). When
// RAR_STANDIN_LOG names a file, every run appends its arguments to it, one per line, and then an
// empty line.
#include "commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace rarstandin;

namespace {

void logArguments(int argc, char** argv) {
    const char* log = std::getenv("RAR_STANDIN_LOG");
    if (!log || !*log)
        return;
    std::ofstream out(log, std::ios::app);
    for (int i = 1; i < argc; ++i)
        out << argv[i] << '\n';
    out << '\n';
}

bool readLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path);
    if (!in) {
        std::printf("Cannot open %s\n", path.c_str());
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return true;
}

// -rr, -rr<n>, -rr<n>% or -rr<n>p; false for anything else after "-rr".
bool parseRecovery(const std::string& value, int& percent) {
    if (value.empty()) {
        percent = 3;
        return true;
    }
    size_t digits = value.find_first_not_of("0123456789");
    std::string number = value.substr(0, digits);
    std::string suffix = digits == std::string::npos ? "" : value.substr(digits);
    if (number.empty() || number.size() > 3 || !(suffix.empty() || suffix == "%" || suffix == "p"))
        return false;
    percent = std::stoi(number);
    return percent >= 1 && percent <= 100;
}

} // namespace

int main(int argc, char** argv) {
    logArguments(argc, argv);
    std::printf("\nRAR stand-in (RAR 5 format, stored members)\n");
    if (argc < 3) {
        std::printf("Usage: rar <a|t|r|x> [switches] <archive> [files...]\n");
        return UserError;
    }
    const std::string command = argv[1];
    if (command != "a" && command != "t" && command != "r" && command != "x") {
        std::printf("ERROR: Unknown command: %s\n", command.c_str());
        return UserError;
    }

    AddOptions options;
    std::string archive;
    std::vector<std::string> names;
    bool switches = true;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (switches && arg == "--") {
            switches = false;
        } else if (switches && arg.size() > 1 && arg[0] == '-') {
            if (arg == "-r") {
                options.recurse = true;
            } else if (arg == "-u") {
                options.update = true;
            } else if (arg == "-dh" || arg == "-y" || arg == "-ol" || arg == "-o+" ||
                       (arg.size() == 3 && arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5') ||
                       arg.rfind("-p", 0) == 0) {
                // Shared reading, answers, links, compression and passwords change nothing here.
            } else if (arg.rfind("-rr", 0) == 0) {
                if (!parseRecovery(arg.substr(3), options.recoveryPercent)) {
                    std::printf("ERROR: Unknown option: %s\n", arg.c_str());
                    return UserError;
                }
            } else if (arg.rfind("-x@", 0) == 0 && arg.size() > 3) {
                if (!readLines(arg.substr(3), options.excludes))
                    return OpenError;
            } else if (arg.rfind("-x", 0) == 0 && arg.size() > 2) {
                options.excludes.push_back(arg.substr(2));
            } else {
                std::printf("ERROR: Unknown option: %s\n", arg.c_str());
                return UserError;
            }
        } else if (archive.empty()) {
            archive = arg;
        } else if (command == "a" && arg.size() > 1 && arg[0] == '@') {
            if (!readLines(arg.substr(1), names))
                return OpenError;
        } else {
            names.push_back(arg);
        }
    }
    if (archive.empty()) {
        std::printf("ERROR: No archive name\n");
        return UserError;
    }
    if (std::filesystem::path(archive).extension().empty())
        archive += ".rar";

    if (command == "a")
        return AddCommand(options, archive, names);
    if (command == "t")
        return TestCommand(archive);
    if (command == "x")
        return ExtractCommand(archive, names.empty() ? std::string() : names.front());
    return RepairCommand(archive, names.empty() ? std::string() : names.front());
}
