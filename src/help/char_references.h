#pragma once

#include <QString>

namespace vd {

// Decodes the character references of one text run of a help page: "&name;" for the known HTML 4
// names (case-sensitive) and "&#n;" / "&#xh;" numbers. The result is limited to what the
// Windows-1252 character set holds: numbers 1 to 255 are read as Windows-1252 codes, named
// characters outside it give "?" except for a fixed table of look-alike substitutions. An unknown
// name, or an "&" not followed by a reference of at most 9 characters and ";", stays as typed.
QString DecodeCharacterReferences(const QString& text);

} // namespace vd
