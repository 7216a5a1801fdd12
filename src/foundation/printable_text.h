#pragma once

#include <string>
#include <string_view>

namespace vd {

// Text for a terminal or a log, where it may hold names from disk or from an archive: control
// characters, and bytes that are not UTF-8, are written as \xHH, for an escape sequence in a name
// would recolour, move or retitle the terminal of whoever reads it (and a name that is not UTF-8
// then reads as the bytes it is). Line breaks and tabs stay where the text's own lines are meant;
// where a name must stay on its line (a list of one name a line), they are escaped too.
enum class LineBreaks { Keep, Escape };
std::string PrintableText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Keep);

} // namespace vd
