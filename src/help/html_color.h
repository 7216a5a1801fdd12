#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace vd {

// An HTML colour: one of the sixteen HTML 4 names, or "#" followed by at least six characters of
// which the first six are RRGGBB in hexadecimal. Anything else (three-digit forms, bad digits)
// gives no colour. Case and surrounding blanks do not matter.
std::optional<QColor> ParseHTMLColor(const QString& value);

} // namespace vd
