#include "rar_tool.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(AppendRarOutput, CleansBackspacesAndPercentagesOfEachChunk) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        // Both figures go; the backspaces leave blanks behind.
        {"Repairing    7%\b\b\b\b   8%", "Repairing" + std::string(4 + 12 + 3, ' ')},
        {"100% done", " done"},
        {"Scanning\r\nDone\r\n", "Scanning\r\nDone\r\n"},
        {"", ""},
        {"%", ""},
        {"a 1%2% b", "a  b"},
        // A figure at the start of a line takes nothing of the line before it.
        {"fixed.data.rar\n 5%\n10%", "fixed.data.rar\n \n"},
        // Zero bytes do not cut the chunk short.
        {"Repairing\0 42%\0 done"s, "Repairing  done"},
    };
    for (const auto& [chunk, cleaned] : cases) {
        std::string output;
        AppendRarOutput(output, chunk);
        EXPECT_EQ(output, cleaned + "\r") << chunk;
    }
}

TEST(AppendRarOutput, EveryChunkGetsItsOwnCarriageReturn) {
    std::string output;
    AppendRarOutput(output, "Building fixed.a.r");
    AppendRarOutput(output, "ar\r\n 50%");
    EXPECT_EQ(output, "Building fixed.a.r\rar\r\n \r");
}

TEST(RarOutputCollector, ACharacterSplitBetweenReadsStaysWhole) {
    struct Case {
        std::vector<std::string> chunks;
        std::string text;
    };
    const Case cases[] = {
        {{"Adding B\xc3", "\xbc"
                          "cher OK\n"},
         "Adding \rB\xc3\xbc"
         "cher OK\n\r"},
        {{"\xe2\x82", "\xac 5"}, "\xe2\x82\xac 5\r"},
        {{"B\xc3\xbc", "cher"}, "B\xc3\xbc\rcher\r"},
        // A character that never completes is kept as it came.
        {{"end \xc3"}, "end \r\xc3\r"},
    };
    for (const Case& c : cases) {
        RarOutputCollector output;
        for (const std::string& chunk : c.chunks)
            output.append(chunk);
        EXPECT_EQ(output.text(), c.text) << c.chunks[0];
    }
}

TEST(RarOutputCollector, NoReadBoundaryBreaksACharacter) {
    // Two-, three- and four-byte characters, read in three chunks split at every pair of places.
    const std::string text = "B\xc3\xbc"
                             "cher \xe2\x82\xac 5 \xf0\x9f\x93\x81 ok\n";
    for (size_t first = 0; first <= text.size(); ++first)
        for (size_t second = first; second <= text.size(); ++second) {
            RarOutputCollector output;
            output.append(text.substr(0, first));
            output.append(text.substr(first, second - first));
            output.append(text.substr(second));
            const std::string collected = output.text();
            std::string withoutReturns;
            for (size_t i = 0; i < collected.size(); ++i) {
                if (collected[i] != '\r') {
                    withoutReturns += collected[i];
                    continue;
                }
                const bool continuation =
                    i + 1 < collected.size() &&
                    (static_cast<unsigned char>(collected[i + 1]) & 0xC0) == 0x80;
                EXPECT_FALSE(continuation) << "split at " << first << " and " << second;
            }
            EXPECT_EQ(withoutReturns, text) << "split at " << first << " and " << second;
        }
}

} // namespace
} // namespace vd
