/*
 * Parses simple style sheets into two flat lists and answers lookups from them. Loading strips
 * comments, upper-cases ASCII letters, and splits the text at ";", "{" and "}" into selectors and
 * declarations. Each selector holds the index of its first declaration and each declaration the
 * index of its selector, so a rule is read by walking forward until the owner changes. Lookups
 * build a selector text such as ".NOTE", find it by comparing whole texts, and split its
 * declarations into name and value only then. The results either change an insertion point or are
 * returned as text.
 */
#include "css_processing.h"

#include "file_utils.h"
#include "html_color.h"
#include "insertion_point.h"
#include "whole_number.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace vd {

namespace {

// Style sheets larger than this are not help-page style sheets; they are not read.
constexpr qint64 kMaxStyleSheetBytes = 4 * 1024 * 1024;

// Removes every comment: from a "/*" through the first "*/" after it, or to the end when none
// follows. A "/*" that only comes into being when a comment between its two characters is
// removed starts another comment, as repeated deletion would have it.
QString RemoveComments(const QString& s) {
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    bool afterDeletion = false;
    while (i < s.size()) {
        qsizetype searchFrom;
        if (afterDeletion && out.endsWith(u'/') && s[i] == u'*') {
            out.chop(1);
            searchFrom = i + 1;
        } else {
            const qsizetype open = s.indexOf(QLatin1String("/*"), i);
            if (open < 0) {
                out += QStringView(s).mid(i);
                break;
            }
            out += QStringView(s).mid(i, open - i);
            searchFrom = open + 2;
        }
        const qsizetype close = s.indexOf(QLatin1String("*/"), searchFrom);
        if (close < 0)
            break;
        i = close + 2;
        afterDeletion = true;
    }
    return out;
}

// Changes only a to z, so the length stays the same and the result does not depend on language
// rules. Stored sheets and looked-up names both go through it, which lets later code compare
// property names and values with upper-case literals.
QString AsciiUpper(QString s) {
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return s;
}

// Name and value of one declaration: the name before the first ":", the value after it, cut
// before the first ",", with one leading and one trailing quote removed.
void SplitDeclaration(const QString& declaration, QString& name, QString& value) {
    // A declaration without ":" yields two empty texts, which match no property, so callers need
    // no separate error check.
    const qsizetype colon = declaration.indexOf(u':');
    if (colon < 0) {
        name.clear();
        value.clear();
        return;
    }
    name = declaration.left(colon).trimmed();
    value = declaration.mid(colon + 1);
    // The cut comes before the quotes are removed, so that the closing quote of the first item is
    // at the end: ' "ARIAL", SANS' becomes ' "ARIAL"', then 'ARIAL'.
    const qsizetype comma = value.indexOf(u',');
    if (comma >= 0)
        value.truncate(comma);
    value = value.trimmed();
    if (value.startsWith(u'"') || value.startsWith(u'\''))
        value.remove(0, 1);
    if (value.endsWith(u'"') || value.endsWith(u'\''))
        value.chop(1);
}

} // namespace

// Accepts pixels, a percentage of currentSize, or a bare number, which counts the same as pixels.
// With a current size of 12, "150%" gives 18. A result that is not positive counts as no size:
// "1%" of 12 rounds to 0 and gives nullopt, so the caller keeps the size it has.
std::optional<int> CSSFontSize(const QString& value, int currentSize) {
    QString v = AsciiUpper(value.trimmed());
    std::optional<int> size;
    if (v.contains(QLatin1String("PX"))) {
        size = WholeNumber(v.remove(QLatin1String("PX")));
    } else if (v.contains(u'%')) {
        if (const auto percent = WholeNumber(v.remove(u'%')))
            size = static_cast<int>(std::lround(currentSize * static_cast<double>(*percent) / 100));
    } else {
        size = WholeNumber(v);
    }
    if (size && *size <= 0)
        return std::nullopt;
    return size;
}

// Adds to what is already loaded and clears nothing, so several sheets can be loaded in turn. The
// block state is local: a block left open at the end of one text does not reach into the next.
void TCSS::LoadCSSFromString(const QString& text) {
    const QString s = AsciiUpper(RemoveComments(text));
    const qsizetype n = s.size();
    bool inBlock = false;
    bool firstDeclaration = true;

    // Reads from p to the next ";", "{" or "}" and leaves p there. A brace that does not change
    // the block state gives an empty token.
    auto readToken = [&](qsizetype& p) -> QString {
        // The text in front of a brace that changes nothing is dropped. In "@MEDIA
        // PRINT{P{COLOR:RED}}" the inner "P" is lost this way, and COLOR:RED is stored under
        // "@MEDIA PRINT".
        qsizetype q = p;
        while (q < n && s[q] != u';' && s[q] != u'{' && s[q] != u'}')
            ++q;
        const qsizetype from = p;
        p = q;
        if (q < n && s[q] == u'{') {
            if (inBlock)
                return {};
            inBlock = true;
        } else if (q < n && s[q] == u'}') {
            if (!inBlock)
                return {};
            inBlock = false;
        }
        return s.mid(from, q - from).trimmed();
    };

    for (qsizetype p = 0; p < n; ++p) {
        if (!inBlock) {
            // These are skipped before a token is read, so a "{" with no selector in front of it
            // opens no block here.
            if (QStringLiteral("{}:; ").contains(s[p]))
                continue;
            const QString selector = readToken(p);
            if (!selector.isEmpty()) {
                // The 0 is a placeholder until the first declaration arrives. A selector that gets
                // none keeps it harmlessly, since the declaration at index 0 then names another
                // owner and the walk in DeclarationIndexes ends at once. The text is stored whole:
                // "H1, H2" is one selector, not two.
                elements_.push_back({selector, 0});
                firstDeclaration = true;
            }
        } else {
            const QString declaration = readToken(p);
            // A token of mere line breaks before "{" opens a block without adding a selector, so
            // the list can still be empty at this point.
            if (declaration.isEmpty() || elements_.empty())
                continue;
            const int selectorIndex = static_cast<int>(elements_.size()) - 1;
            // Declarations always go to the newest selector, which keeps those of one selector
            // next to each other. DeclarationIndexes relies on this.
            properties_.push_back({declaration, selectorIndex});
            if (firstDeclaration)
                elements_.back().data = static_cast<int>(properties_.size()) - 1;
            firstDeclaration = false;
        }
    }
}

// A missing path, a folder, an oversized file or a failed read all return quietly and leave the
// rules loaded earlier as they were.
void TCSS::LoadCSSFromFile(const QString& fname) {
    const QFileInfo info(fname);
    if (!info.isFile() || info.size() > kMaxStyleSheetBytes)
        return;
    std::string data;
    try {
        data = ReadFileToString(QFile::encodeName(fname).toStdString());
    } catch (const FileError&) {
        return; // an unreadable style sheet only leaves the page unstyled
    }
    if (!data.empty())
        LoadCSSFromString(QString::fromStdString(data));
}

// When a selector text occurs more than once, the one loaded first is returned. The result is an
// index into elements_, or -1, which callers must test before using it.
int TCSS::FindExact(const QString& selector) const {
    for (size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].text.compare(selector, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Any kind other than CLASS or ID, the empty one included, looks for the bare element name.
int TCSS::FindSelector(const QString& kind, const QString& name) const {
    const QString k = kind.toUpper();
    const QString upperName = AsciiUpper(name);
    if (k == QLatin1String("CLASS"))
        return FindExact(u'.' + upperName);
    if (k == QLatin1String("ID"))
        return FindExact(u'#' + upperName);
    return FindExact(upperName);
}

// The selector must be a valid index, as it is not checked here. The walk starts at its first
// declaration and stops at the first one owned by another selector.
std::vector<int> TCSS::DeclarationIndexes(int selector) const {
    std::vector<int> result;
    for (size_t j = static_cast<size_t>(elements_[selector].data);
         j < properties_.size() && properties_[j].data == selector; ++j)
        result.push_back(static_cast<int>(j));
    return result;
}

std::vector<QString> TCSS::DeclarationsOf(const QString& kind, const QString& name) const {
    std::vector<QString> result;
    const int selector = FindSelector(kind, name);
    if (selector >= 0)
        for (int j : DeclarationIndexes(selector))
            result.push_back(properties_[j].text);
    return result;
}

// Declarations take effect in sheet order, so a later one overrides an earlier one for the same
// property. Names and values were upper-cased on loading, and so is the font name passed on.
// Unknown properties and keywords change nothing.
void TCSS::ApplySelector(TInsertionPoint& re, int selector) const {
    QString name, value;
    for (int j : DeclarationIndexes(selector)) {
        SplitDeclaration(properties_[j].text, name, value);
        if (name == QLatin1String("COLOR")) {
            if (const auto color = ParseHTMLColor(value))
                re.setColor(color);
        } else if (name == QLatin1String("FONT-FAMILY")) {
            re.setFontName(value);
        } else if (name == QLatin1String("FONT-WEIGHT")) {
            if (value == QLatin1String("NORMAL") || value == QLatin1String("400"))
                re.removeStyle(FontStyle::Bold);
            else if (value == QLatin1String("BOLD") || value == QLatin1String("700"))
                re.addStyle(FontStyle::Bold);
        } else if (name == QLatin1String("FONT-STYLE")) {
            if (value == QLatin1String("NORMAL"))
                re.setStyle({});
            else if (value == QLatin1String("BOLD"))
                re.addStyle(FontStyle::Bold);
            else if (value == QLatin1String("ITALIC") || value == QLatin1String("OBLIQUE"))
                re.addStyle(FontStyle::Italic);
            else if (value == QLatin1String("UNDERLINE"))
                re.addStyle(FontStyle::Underline);
            else if (value == QLatin1String("STRIKEOUT"))
                re.addStyle(FontStyle::StrikeOut);
        } else if (name == QLatin1String("FONT-SIZE")) {
            // A percentage refers to the size at this moment, so sizes build up across rules: from
            // 10, an element rule of 150% gives 15, and a class rule of 200% then gives 30.
            if (const auto size = CSSFontSize(value, re.size()))
                re.setSize(*size);
        } else if (name == QLatin1String("TEXT-ALIGN")) {
            if (value == QLatin1String("LEFT"))
                re.setAlignment(Qt::AlignLeft);
            else if (value == QLatin1String("RIGHT"))
                re.setAlignment(Qt::AlignRight);
            else if (value == QLatin1String("CENTER"))
                re.setAlignment(Qt::AlignHCenter);
        }
    }
}

void TCSS::DoCSS(TInsertionPoint* re, const QString& classval, const QString& fromelement,
                 const QString& idval) const {
    if (!re)
        return;
    auto apply = [&](const QString& kind, const QString& name) {
        if (name.isEmpty())
            return;
        const int selector = FindSelector(kind, name);
        if (selector >= 0)
            ApplySelector(*re, selector);
    };
    // The order sets the precedence: a class overrides the element, and an id overrides both.
    apply({}, fromelement);
    apply(QStringLiteral("CLASS"), classval);
    apply(QStringLiteral("ID"), idval);
}

// With a tagtype, an id of the same name takes precedence: for "note" and CLASS, "#NOTE" is used
// if it exists, otherwise ".NOTE". The value is empty when nothing is found; among repeated
// declarations the last non-empty one counts.
void TCSS::GetValueFromCSS(const QString& element, const QString& prop, QString& value,
                           const QString& tagtype) const {
    value.clear();
    int selector = FindSelector(tagtype, element);
    if (!tagtype.isEmpty()) {
        const int id = FindSelector(QStringLiteral("ID"), element);
        if (id >= 0)
            selector = id;
    }
    if (selector < 0)
        return;
    const QString wanted = AsciiUpper(prop);
    QString name, v;
    for (int j : DeclarationIndexes(selector)) {
        SplitDeclaration(properties_[j].text, name, v);
        if (name == wanted && !v.isEmpty())
            value = v;
    }
}

} // namespace vd
