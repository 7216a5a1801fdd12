#pragma once

#include <string>
#include <string_view>

namespace vd {

// Appends one chunk of RAR's captured console output to output, cleaned for reading: zero
// bytes are dropped (the text after them is kept), each backspace becomes three blanks, and
// each percentage figure (the run of non-blank characters ending in '%') is removed. Every
// chunk is followed by a carriage return of its own.
void AppendRarOutput(std::string& output, std::string_view chunk);

} // namespace vd
