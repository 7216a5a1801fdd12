// Random console output, in random chunks, through the cleaner of RAR's captured output: no
// crash; no zero byte, backspace or percent sign is left; each chunk grows at most threefold
// (a backspace becomes three blanks) and ends in a carriage return.
#include "rar_tool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk length.
    const size_t chunkSize = data[0] % 32 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string output;
    for (size_t pos = 0; pos < text.size(); pos += chunkSize) {
        const std::string_view chunk = text.substr(pos, chunkSize);
        const size_t before = output.size();
        vd::AppendRarOutput(output, chunk);
        if (output.size() - before > 3 * chunk.size() + 1 || output.back() != '\r')
            __builtin_trap();
    }
    if (output.find_first_of(std::string("\0\b%", 3)) != std::string::npos)
        __builtin_trap();
    return 0;
}
