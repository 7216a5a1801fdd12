/*
 * Turns colour text from a page into a QColor and shifts colours that would be hard to read on a
 * given background. ReadableColor measures with ContrastRatio, which compares the relative
 * luminance of both colours, and moves the lightness step by step. No state is kept between calls.
 */
#include "html_color.h"

#include <algorithm>
#include <cmath>

namespace vd {

std::optional<QColor> ParseHTMLColor(const QString& value) {
    static const struct {
        const char* name;
        // The alpha byte stays zero here; QColor::fromRgb ignores it and gives an opaque colour.
        QRgb rgb;
    } named[] = {
        {"black", 0x000000},  {"maroon", 0x800000},  {"green", 0x008000}, {"olive", 0x808000},
        {"navy", 0x000080},   {"purple", 0x800080},  {"teal", 0x008080},  {"gray", 0x808080},
        {"silver", 0xC0C0C0}, {"red", 0xFF0000},     {"lime", 0x00FF00},  {"yellow", 0xFFFF00},
        {"blue", 0x0000FF},   {"fuchsia", 0xFF00FF}, {"aqua", 0x00FFFF},  {"white", 0xFFFFFF},
    };
    const QString v = value.trimmed().toLower();
    for (const auto& n : named)
        if (v == QLatin1String(n.name))
            return QColor::fromRgb(n.rgb);
    if (v.size() >= 7 && v[0] == u'#') {
        bool ok = false;
        const uint rgb = v.mid(1, 6).toUInt(&ok, 16);
        // toUInt accepts a sign or blanks; only six plain hex digits make a colour.
        bool plainDigits = true;
        for (qsizetype i = 1; i <= 6; ++i)
            plainDigits = plainDigits && QStringLiteral("0123456789abcdef").contains(v[i]);
        if (ok && plainDigits)
            return QColor::fromRgb(rgb);
    }
    return std::nullopt;
}

namespace {

// Undoes the sRGB gamma of each channel, then weights the linear values. The weights add up to 1,
// so black gives 0 and white gives 1.
double luminance(const QColor& colour) {
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// What WCAG asks of large text and of controls: the page's pure red on white (4.0) keeps its
// colour, its navy or blue on a dark grey (below 2) does not.
constexpr double kReadableContrast = 3.0;

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor above zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableColor(const QColor& colour, const QColor& background) {
    if (ContrastRatio(colour, background) >= kReadableContrast)
        return colour;
    // Near 0.18 black and white contrast equally with the background, so this picks the direction
    // with more room.
    const bool darkBackground = luminance(background) < 0.18;
    QColor adjusted = colour.toHsl();
    for (int step = 0; step < 20 && ContrastRatio(adjusted, background) < kReadableContrast;
         ++step) {
        const float lightness = adjusted.lightnessF();
        adjusted.setHslF(adjusted.hslHueF(), adjusted.hslSaturationF(),
                         darkBackground ? std::min(1.0f, lightness + 0.05f)
                                        : std::max(0.0f, lightness - 0.05f));
    }
    // The extreme colour always passes: white on a luminance below 0.18 gives more than 1.05 /
    // 0.23, about 4.6.
    if (ContrastRatio(adjusted, background) < kReadableContrast)
        adjusted = darkBackground ? QColor(Qt::white) : QColor(Qt::black);
    return adjusted.toRgb();
}

} // namespace vd
