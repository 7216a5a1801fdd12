// Random command lines through the splitting rule and the parser's operations: no crash, joining
// the pieces and splitting again gives the same pieces, and the parser sees exactly them.
#include "arg_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = vd::SplitCommandLine(line);
    if (vd::SplitCommandLine(vd::JoinCommandLine(args)) != args)
        __builtin_trap();

    vd::TCLArgParser parser(args);
    const int count = parser.GetParamCount();
    if (!args.empty() && count != static_cast<int>(args.size()) - 1)
        __builtin_trap();
    for (int i = -1; i <= count + 1; ++i) {
        const std::string param = parser.GetParamStr(i, false);
        if (i >= 1 && i <= count && param != args[static_cast<size_t>(i)])
            __builtin_trap();
        parser.GetParamStr(i, true);
    }
    std::vector<std::string> untagged;
    parser.GetUntaggedParams(untagged);
    if (parser.GetFirstUntaggedParam() != (untagged.empty() ? std::string() : untagged.front()))
        __builtin_trap();

    // Each argument as an option name, with and without trimming.
    for (size_t i = 0; i < args.size() && i < 16; ++i) {
        const std::string& name = args[i].empty() ? args[i] : args[i].substr(1);
        for (bool trim : {false, true}) {
            parser.setTrimAll(trim);
            parser.IsArg(name);
            parser.GetArg(name);
            parser.GetDelimtedArg(name, ",");
            parser.GetDelimtedArg(name, name.substr(0, 1));
        }
    }
    return 0;
}
