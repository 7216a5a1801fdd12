#include "html_color.h"

namespace vd {

std::optional<QColor> ParseHTMLColor(const QString& value) {
    static const struct {
        const char* name;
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

} // namespace vd
