#pragma once

#include <QString>

#include <optional>

namespace vd {

// A whole number written as ASCII digits with an optional sign, blanks around it allowed; nothing
// for anything else (units, decimals, empty text) or a value beyond the int range.
inline std::optional<int> WholeNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = (t.startsWith(u'+') || t.startsWith(u'-')) ? 1 : 0;
    if (i >= t.size())
        return std::nullopt;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return std::nullopt;
        value = value * 10 + (t[i].unicode() - u'0');
        if (value > 2147483647LL)
            return std::nullopt;
    }
    return static_cast<int>(t.startsWith(u'-') ? -value : value);
}

} // namespace vd
