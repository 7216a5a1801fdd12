#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace vd {

// An HTML colour: one of the sixteen HTML 4 names, or "#" followed by at least six characters of
// which the first six are RRGGBB in hexadecimal. Anything else (three-digit forms, bad digits)
// gives no colour. Case and surrounding blanks do not matter.
std::optional<QColor> ParseHTMLColor(const QString& value);

// The contrast of two colours as WCAG defines it, from 1 (the same) to 21 (black and white).
double ContrastRatio(const QColor& a, const QColor& b);
// The colour itself when it reads well on the background (a contrast of at least 3), else the
// same hue made lighter on a dark background or darker on a light one until it does. A page's
// navy headings and blue links thus stay readable on a dark palette.
QColor ReadableColor(const QColor& colour, const QColor& background);

} // namespace vd
