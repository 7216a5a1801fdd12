#pragma once

#include <string>
#include <string_view>

namespace vd {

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

} // namespace vd
