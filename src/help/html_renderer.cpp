/*
 * Converts HTML into formatted text at a QTextCursor in one forward pass, without building a tree.
 * RenderHTML prepares the document, then Renderer::Run cuts the input into text runs and tags:
 * Text inserts the runs, and HandleTag changes the formatting that later text takes on. Elements
 * such as P and SPAN store the surrounding look with Save and bring it back with Restore, using
 * one slot per element name rather than a stack. Links, anchors and picture placeholders are
 * entered in the caller's link map when there is one, and entries of earlier conversions are
 * shifted at the end.
 */
#include "html_renderer.h"

#include "char_references.h"
#include "css_processing.h"
#include "html_color.h"
#include "insertion_point.h"
#include "whole_number.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace vd {

namespace {

// Deeper lists share the last level. The per-level arrays have one slot more, because level 0
// stands for items outside a list.
constexpr int kMaxListLevel = 20;
constexpr int kListIndent = 10;       // points per list level
constexpr int kBlockquoteIndent = 30; // points on both sides
// Embedded pictures and rules are kept to a sane size whatever the page asks for.
constexpr int kMaxImageSide = 10000;
// A larger file is not decoded at all; the page then shows the text placeholder for the picture.
constexpr qint64 kMaxImageFileBytes = 64 * 1024 * 1024;
constexpr int kMaxRuleLength = 10000;
const QString kMonospaceFont = QStringLiteral("Courier New");

// One parsed tag: upper-case name, closing flag and attributes in order of appearance.
struct Tag {
    QString name;
    bool closing = false;
    std::vector<std::pair<QString, QString>> attributes;

    // The first attribute of that (upper-case) name; empty when absent.
    QString attr(QLatin1String attributeName) const {
        for (const auto& a : attributes)
            if (a.first == attributeName)
                return a.second;
        return {};
    }
};

// Parses the text between "<" (and a "/" of a closing tag) and ">". Attribute values run to the
// next double quote when they start with one, else to the next blank; double quotes are dropped
// from every value. Line breaks and tabs inside a tag count as blanks.
Tag ParseTag(QString text, bool closing) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    text = text.trimmed();
    Tag tag;
    tag.closing = closing;
    qsizetype end = 0;
    while (end < text.size() && text[end] != u' ' && text[end] != u'/')
        ++end;
    tag.name = text.left(end).toUpper();
    qsizetype pos = end;
    // A slash directly after the name, as in <br/>, sets the closing flag, while in <br /> the
    // blank ends the name first and the tag stays an opening one. BR and HR act the same either
    // way.
    if (end < text.size() && text[end] == u'/') {
        tag.closing = true;
        ++pos;
    }
    const qsizetype n = text.size();
    for (;;) {
        // Each pass takes one pair. Blanks around the equals sign are skipped, so WIDTH = "50%"
        // gives the name WIDTH and the value 50%.
        const qsizetype eq = text.indexOf(u'=', pos);
        if (eq < 0)
            break;
        const QString name = text.mid(pos, eq - pos).trimmed().toUpper();
        qsizetype v = eq + 1;
        while (v < n && text[v] == u' ')
            ++v;
        QString value;
        if (v < n && text[v] == u'"') {
            qsizetype close = text.indexOf(u'"', v + 1);
            // An unclosed quote takes the rest of the tag as its value and leaves pos beyond the
            // end, which stops the loop.
            if (close < 0)
                close = n;
            value = text.mid(v + 1, close - v - 1);
            pos = close + 1;
        } else {
            qsizetype blank = text.indexOf(u' ', v);
            if (blank < 0)
                blank = n;
            value = text.mid(v, blank - v);
            pos = blank;
        }
        value.remove(u'"');
        tag.attributes.emplace_back(name, value.trimmed());
        if (pos >= n)
            break;
    }
    return tag;
}

// The file-name part of a path written with either separator.
QString FileNamePart(const QString& path) {
    // Without a separator both searches give -1, so the part starts at 0 and the whole path is
    // returned.
    const qsizetype sep = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(sep + 1);
}

// A width or height: "n%" of the client extent, or n pixels; nothing unless above 0.
std::optional<int> ImageExtent(const QString& value, int clientExtent) {
    const QString v = value.trimmed();
    std::optional<int> result;
    if (v.endsWith(u'%')) {
        if (const auto percent = WholeNumber(v.chopped(1)); percent && *percent > 0)
            result = static_cast<int>(std::lround(clientExtent * (*percent / 100.0)));
    } else if (const auto n = WholeNumber(v); n && *n > 0) {
        result = *n;
    }
    // A positive percentage can still round to nothing: 1% of 40 is 0.4, which becomes 0. Such a
    // size counts as absent, so the caller falls back to the picture's own size or proportions.
    if (result && *result <= 0)
        return std::nullopt;
    if (result)
        result = std::min(*result, kMaxImageSide);
    return result;
}

// A style-sheet width or height loses a trailing "PX".
QString WithoutPx(QString value) {
    if (value.endsWith(QLatin1String("PX"), Qt::CaseInsensitive))
        value.chop(2);
    return value;
}

// Holds the state of one conversion. The flags, list levels and first new link entry are set up at
// construction and not reset by Run, so each page needs its own object. The cursor and options are
// kept by reference and must outlive it.
class Renderer {
public:
    Renderer(QTextCursor& cursor, const TRenderOptions& options)
        : cursor_(cursor), ip_(cursor), options_(options),
          firstNewEntry_(options.linkMap ? options.linkMap->size() : 0) {
        // -1 marks a level whose items get bullets; ListStart puts 0 there for a numbered list.
        counter_.fill(-1);
        indented_.fill(false);
        // Filled in advance so that a closing A or CODE without its opening tag falls back to the
        // formatting at the start instead of a size of 0.
        link_ = Remember();
        codeFont_ = ip_.fontName();
        codeSize_ = ip_.size();
    }

    void Run(const QString& html);

private:
    // The font attributes that A and IMG put back afterwards. Alignment is not among them, so it
    // stays as it is across a link or picture.
    struct Remembered {
        FontStyles style;
        int size;
        std::optional<QColor> colour;
        QString font;
    };
    // One slot of saves_, found by its element name. An empty savfontname means the font name is
    // left alone on restoring.
    struct TSaveAttributesRec {
        QString elem;
        int savsiz;
        std::optional<QColor> savcol;
        QString savfontname;
        FontStyles savstyle;
        Qt::Alignment savalignment;
    };

    void Text(const QString& run);
    void HandleTag(const Tag& tag);
    void Newline() { ip_.newline(); }
    void Css(const Tag& tag) {
        css_.DoCSS(&ip_, tag.attr("CLASS"_L1), tag.name, tag.attr("ID"_L1));
    }
    void Save(const QString& elem);
    void Restore(const QString& elem);
    Remembered Remember() const { return {ip_.style(), ip_.size(), ip_.color(), ip_.fontName()}; }
    void RestoreLinkStyle();

    void Paragraph(const Tag& tag);
    void Heading(const Tag& tag);
    void ListStart(const Tag& tag);
    void ListEnd(const Tag& tag);
    void ListItem();
    void Anchor(const Tag& tag);
    void Image(const Tag& tag);
    bool EmbedJpeg(const QString& src, std::optional<int> width, std::optional<int> height);
    void HorizontalRule(const Tag& tag);
    void Font(const Tag& tag);
    void InlineStyle(const QString& style);
    void StyleSheetLink(const Tag& tag);
    int UnderscoreWidth() const;

    // Text goes in through ip_, which is built on this same cursor; pictures are inserted through
    // the cursor directly.
    QTextCursor& cursor_;
    TInsertionPoint ip_;
    const TRenderOptions& options_;
    TCSS css_;
    QString styleText_;
    // inHEAD_ and inSCRIPT_ make Run skip text, inSTYLE_ makes Text keep it as style rules, and
    // inPRE_ preserves its line breaks. inP_ gives a following heading an extra line break.
    bool inP_ = false, inPRE_ = false, inSTYLE_ = false, inHEAD_ = false, inSCRIPT_ = false;
    // TR and TD only act inside a table. The other two flags let a closing FONT or SPAN without an
    // opening one pass without effect.
    bool inTABLE_ = false, inFONT_ = false, inSPAN_ = false;
    int level_ = 0;
    // Indexed by level_: the number last given to an item at that level, or -1 for bullets.
    std::array<int, kMaxListLevel + 1> counter_{};
    // Whether an item at that level has already moved the start indent to the right.
    std::array<bool, kMaxListLevel + 1> indented_{};
    bool listJustOpened_ = false;
    Remembered link_;
    // The font in force before the latest PRE or CODE; both elements share this pair with
    // codeSize_.
    QString codeFont_;
    int codeSize_ = 0;
    std::optional<QColor> savedBackground_;
    // Kept apart from the value, because the saved background may itself be empty, meaning that
    // there was none.
    bool backgroundSaved_ = false;
    std::vector<TSaveAttributesRec> saves_;
    // Entries before this index belong to earlier conversions; a closing A never changes them.
    const size_t firstNewEntry_;
};

void Renderer::Run(const QString& input) {
    // The limit may cut a tag in half; the unterminated remainder is then left out like any other.
    const QString html = input.left(kMaxHTMLLength);
    const qsizetype n = html.size();
    qsizetype i = 0;
    if (html.startsWith(QStringView(u"\u00EF\u00BB\u00BF")))
        i = 3; // a UTF-8 byte-order mark read as single-byte text
    else if (html.startsWith(QChar(0xFEFF)))
        i = 1;
    while (i < n) {
        if (html[i] != u'<') {
            // Only text is skipped here. Tags inside HEAD and SCRIPT are still handled, which is
            // how the closing tag gets to clear the flag.
            if (inHEAD_ || inSCRIPT_) {
                ++i;
                continue;
            }
            qsizetype end = html.indexOf(u'<', i);
            if (end < 0)
                end = n;
            Text(html.mid(i, end - i));
            i = end;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && html[j] == u' ')
            ++j;
        // Comments are taken out before the search for a tag's end, as they may contain ">". The
        // shortest complete one, <!---->, has five characters after the exclamation mark, and the
        // search for its end starts behind the opening dashes so that they cannot serve as the
        // closing ones.
        if (QStringView(html).mid(j, 3) == u"!--" && n - (j + 1) >= 5) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), j + 3);
            if (close < 0)
                return; // an unterminated comment ends the page like an unterminated tag
            i = close + 3;
            continue;
        }
        bool closing = false;
        if (j < n && html[j] == u'/') {
            closing = true;
            ++j;
        }
        const qsizetype gt = html.indexOf(u'>', j);
        if (gt < 0)
            return; // an unterminated tag: the rest of the text is not rendered
        HandleTag(ParseTag(html.mid(j, gt - j), closing));
        i = gt + 1;
    }
}

void Renderer::Text(const QString& run) {
    if (inSTYLE_) {
        styleText_ = run;
        return;
    }
    QString text;
    text.reserve(run.size());
    if (!inPRE_) {
        // Source line breaks vanish (they do not become blanks); blanks do not repeat.
        for (QChar c : run) {
            if (c == u'\r' || c == u'\n')
                continue;
            if (c == u'\t')
                c = u' ';
            if (c == u' ' && text.endsWith(u' '))
                continue;
            text += c;
        }
    } else {
        text = run;
        text.replace(u'\t', u' ');
        // The pairs must go first: if lone carriage returns were replaced before them, every CR LF
        // would turn into two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(u'\r', u'\n');
    }
    // Decoding comes after the blanks are folded, so a blank or line break written as a character
    // reference is neither dropped nor merged.
    ip_.insertText(DecodeCharacterReferences(text));
}

// Records the current look under the element's name, reusing its slot if there is one. It must run
// before the element changes any of these attributes, or Restore would bring back the element's
// own look.
void Renderer::Save(const QString& elem) {
    auto it = std::find_if(saves_.begin(), saves_.end(),
                           [&](const TSaveAttributesRec& r) { return r.elem == elem; });
    if (it == saves_.end())
        it = saves_.insert(saves_.end(), TSaveAttributesRec{elem, 0, {}, {}, {}, Qt::AlignLeft});
    it->savsiz = ip_.size();
    it->savcol = ip_.color();
    it->savfontname = ip_.fontName();
    it->savstyle = ip_.style();
    it->savalignment = ip_.alignment();
}

// Puts back what Save recorded for that name and touches only attributes that differ. The slot
// stays in place afterwards; with no slot for the name, the font and alignment are left as they
// are.
void Renderer::Restore(const QString& elem) {
    const auto it = std::find_if(saves_.begin(), saves_.end(),
                                 [&](const TSaveAttributesRec& r) { return r.elem == elem; });
    if (it != saves_.end()) {
        if (ip_.alignment() != it->savalignment)
            ip_.setAlignment(it->savalignment);
        if (ip_.size() != it->savsiz)
            ip_.setSize(it->savsiz);
        if (ip_.color() != it->savcol)
            ip_.setColor(it->savcol);
        if (!it->savfontname.isEmpty() && ip_.fontName() != it->savfontname)
            ip_.setFontName(it->savfontname);
        if (ip_.style() != it->savstyle)
            ip_.setStyle(it->savstyle);
    }
    // The background is not part of the slots. InlineStyle notes the earlier one when it sets a
    // new one, and it is put back here whatever element is being restored.
    if (backgroundSaved_)
        ip_.setBackground(savedBackground_);
}

void Renderer::RestoreLinkStyle() {
    ip_.setSize(link_.size);
    ip_.setColor(link_.colour);
    if (!link_.font.isEmpty())
        ip_.setFontName(link_.font);
    ip_.setStyle(link_.style);
}

// Dispatches on the upper-case tag name. A tag with no branch here changes nothing, but the text
// between its opening and closing tag is still rendered.
void Renderer::HandleTag(const Tag& tag) {
    const QString& name = tag.name;
    const bool open = !tag.closing;
    if (name == "B"_L1 || name == "I"_L1 || name == "U"_L1) {
        const FontStyle s = name == "B"_L1   ? FontStyle::Bold
                            : name == "I"_L1 ? FontStyle::Italic
                                             : FontStyle::Underline;
        open ? ip_.addStyle(s) : ip_.removeStyle(s);
    } else if (name == "BR"_L1) {
        Newline();
    } else if (name == "CENTER"_L1) {
        ip_.setAlignment(open ? Qt::AlignHCenter : Qt::AlignLeft);
    } else if (name == "P"_L1) {
        Paragraph(tag);
    } else if (name.size() == 2 && name[0] == u'H' && name[1] >= u'1' && name[1] <= u'5') {
        Heading(tag);
    } else if (name == "UL"_L1 || name == "OL"_L1) {
        open ? ListStart(tag) : ListEnd(tag);
    } else if (name == "LI"_L1) {
        open ? ListItem() : Newline();
    } else if (name == "A"_L1) {
        Anchor(tag);
    } else if (name == "PRE"_L1) {
        if (open) {
            inPRE_ = true;
            Save(name);
            codeFont_ = ip_.fontName();
            codeSize_ = ip_.size();
            Newline();
            ip_.setFontName(kMonospaceFont);
            ip_.setSize(ip_.size() - 1);
            // Style-sheet rules come after the built-in monospace font and smaller size, so that a
            // page can override both.
            Css(tag);
        } else if (inPRE_) {
            inPRE_ = false;
            Newline();
            ip_.setFontName(codeFont_);
            ip_.setSize(codeSize_);
            // A CODE inside the PRE overwrites the shared pair, so PRE's own slot has the last
            // word. From size 12, PRE sets 11 and CODE stores that 11; the line above then sets 11
            // again and this call returns to 12.
            Restore(name);
        }
    } else if (name == "CODE"_L1) {
        if (open) {
            Save(name);
            codeFont_ = ip_.fontName();
            codeSize_ = ip_.size();
            ip_.setFontName(kMonospaceFont);
            ip_.setSize(ip_.size() - 1);
            Css(tag);
        } else {
            ip_.setFontName(codeFont_);
            ip_.setSize(codeSize_);
            Restore(name);
        }
    } else if (name == "STYLE"_L1) {
        if (open) {
            inSTYLE_ = true;
        } else {
            inSTYLE_ = false;
            // The rules take effect for the tags that follow; text already inserted is not
            // restyled.
            css_.LoadCSSFromString(styleText_);
            styleText_.clear();
        }
    } else if (name == "FONT"_L1) {
        if (open) {
            Font(tag);
        } else if (inFONT_) {
            inFONT_ = false;
            Restore(name);
        }
    } else if (name == "SPAN"_L1) {
        if (open) {
            inSPAN_ = true;
            Save(name);
            // Class and element rules come first and the inline style second, so the inline style
            // wins where both set the same attribute.
            Css(tag);
            InlineStyle(tag.attr("STYLE"_L1));
        } else if (inSPAN_) {
            inSPAN_ = false;
            Restore(name);
        }
    } else if (name == "HR"_L1) {
        HorizontalRule(tag);
    } else if (name == "TABLE"_L1) {
        // A table becomes plain lines: every cell starts on a new line, with a row of dashes
        // before each table row and after the whole table.
        Newline();
        if (open) {
            inTABLE_ = true;
        } else {
            inTABLE_ = false;
            ip_.insertText(QStringLiteral("---------"));
            Newline();
        }
    } else if (name == "TR"_L1) {
        if (open && inTABLE_) {
            Newline();
            ip_.insertText(QStringLiteral("---------"));
            Newline();
        }
    } else if (name == "TD"_L1) {
        if (open && inTABLE_) {
            Newline();
            Css(tag);
        }
    } else if (name == "TH"_L1) {
        if (open) {
            Save(name);
            // Unlike addStyle, this replaces the whole set, so italic or underline from the
            // surrounding text does not carry into the header cell.
            ip_.setStyle(FontStyle::Bold);
            Css(tag);
        } else {
            Restore(name);
        }
    } else if (name == "SCRIPT"_L1) {
        inSCRIPT_ = open;
    } else if (name == "HEAD"_L1) {
        inHEAD_ = open;
    } else if (name == "IMG"_L1) {
        if (open)
            Image(tag);
    } else if (name == "LINK"_L1) {
        if (open)
            StyleSheetLink(tag);
    } else if (name == "BLOCKQUOTE"_L1) {
        if (open) {
            Save(name);
            Newline();
            // Save does not record indents, so the closing tag subtracts the same amount that is
            // added here. Nested quotations add up, the second level lying 60 points in.
            ip_.setStartIndent(ip_.startIndent() + kBlockquoteIndent);
            ip_.setRightIndent(ip_.rightIndent() + kBlockquoteIndent);
            Restore(name);
            Css(tag);
        } else {
            Newline();
            ip_.setStartIndent(ip_.startIndent() - kBlockquoteIndent);
            ip_.setRightIndent(ip_.rightIndent() - kBlockquoteIndent);
            Restore(name);
        }
    } else if (name == "CITE"_L1 || name == "Q"_L1) {
        if (open) {
            Save(name);
            ip_.addStyle(FontStyle::Italic);
            Css(tag);
        } else {
            Restore(name);
        }
    }
}

void Renderer::Paragraph(const Tag& tag) {
    if (!tag.closing) {
        inP_ = true;
        // A line with text needs one break to end it and a second to leave an empty line before
        // the paragraph; on an empty line the second alone is enough.
        if (ip_.caretLineHasText())
            Newline();
        Newline();
        Save(tag.name);
        Css(tag);
        const QString align = tag.attr("ALIGN"_L1).toUpper();
        // Without an ALIGN attribute the paragraph goes to the left, even inside CENTER. The
        // alignment around it was stored by Save above and returns with the closing tag.
        ip_.setAlignment(align == "RIGHT"_L1    ? Qt::AlignRight
                         : align == "CENTER"_L1 ? Qt::AlignHCenter
                                                : Qt::AlignLeft);
    } else {
        inP_ = false;
        if (ip_.caretLineHasText())
            Newline();
        Restore(tag.name);
    }
}

void Renderer::Heading(const Tag& tag) {
    const int level = tag.name[1].unicode() - u'0';
    if (tag.closing) {
        // H1 to H3 end their own line; after H4 and H5 the text that follows decides where the
        // next line begins.
        if (level <= 3)
            Newline();
        Restore(tag.name);
        return;
    }
    if (inP_)
        Newline();
    Save(tag.name);
    Newline();
    // Level 2 has no branch and stands out by size alone. Level 1 adds bold to the current style,
    // while levels 3 to 5 replace that style.
    if (level == 1) {
        Newline();
        ip_.addStyle(FontStyle::Bold);
    } else if (level == 3) {
        ip_.setStyle(FontStyle::Bold | FontStyle::Italic);
    } else if (level >= 4) {
        ip_.setStyle(FontStyle::Bold);
    }
    // Points added per level. Index 0 is a filler, as HandleTag lets only H1 to H5 through: text
    // of size 10 gives headings of 22, 17, 15, 12 and 11.
    static constexpr int kGrowth[] = {0, 12, 7, 5, 2, 1};
    ip_.setSize(ip_.size() + kGrowth[level]);
    const QString align = tag.attr("ALIGN"_L1).toUpper();
    // Any other value, or none, keeps the current alignment, so a heading inside CENTER stays
    // centred, unlike a paragraph.
    if (align == "LEFT"_L1)
        ip_.setAlignment(Qt::AlignLeft);
    else if (align == "RIGHT"_L1)
        ip_.setAlignment(Qt::AlignRight);
    else if (align == "CENTER"_L1)
        ip_.setAlignment(Qt::AlignHCenter);
    Css(tag);
}

void Renderer::ListStart(const Tag& tag) {
    // The cap keeps level_ a valid index of the per-level arrays however deeply a page nests its
    // lists.
    level_ = std::min(level_ + 1, kMaxListLevel);
    listJustOpened_ = true;
    counter_[level_] = tag.name == "UL"_L1 ? -1 : 0;
    Newline();
}

void Renderer::ListEnd(const Tag& tag) {
    // A closing tag without an open list must not take level_ below 0, as it is used as an array
    // index.
    if (level_ == 0)
        return;
    Newline();
    listJustOpened_ = false;
    if (tag.name == "UL"_L1) {
        ip_.setStartIndent(ip_.startIndent() - kListIndent);
        --level_;
    } else {
        counter_[level_] = -1;
        --level_;
        if (level_ > 0 && indented_[level_])
            ip_.setStartIndent(ip_.startIndent() - kListIndent);
        if (level_ == 0)
            ip_.setStartIndent(ip_.startIndent() - kListIndent);
    }
}

// Starts a new line with a number or a bullet. An item that finds its level already indented takes
// the 10 points off before adding them again, so the indent does not grow from one item to the
// next. Outside a list, at level 0, an item gets a bullet.
void Renderer::ListItem() {
    const int l = level_;
    if (indented_[l]) {
        indented_[l] = false;
        if (!listJustOpened_)
            Newline();
        ip_.setStartIndent(ip_.startIndent() - kListIndent);
    }
    Newline();
    if (!indented_[l]) {
        ip_.setStartIndent(ip_.startIndent() + kListIndent);
        indented_[l] = true;
    }
    // The counter is raised before it is printed, so the 0 from ListStart makes the first item
    // read "1. ".
    if (l >= 1 && counter_[l] >= 0) {
        ++counter_[l];
        ip_.insertText(QString::number(counter_[l]) + QStringLiteral(". "));
    } else {
        ip_.insertText(QStringLiteral("\u2022  "));
    }
    listJustOpened_ = false;
}

// An opening tag with HREF records a link of length 0 that the closing tag completes, while one
// with only NAME records a position. The link look is applied even without a link map, so the text
// is the same either way.
void Renderer::Anchor(const Tag& tag) {
    TLinkMap* map = options_.linkMap;
    if (tag.closing) {
        RestoreLinkStyle();
        // The length is known only now: a link opened at position 40 and closed at 52 gets 12.
        // Anchors mark a single position and keep their length of 0.
        if (map && map->size() > firstNewEntry_ && map->back().rec.Kind != lkAnchor)
            map->back().rec.Length = ip_.position() - map->back().rec.Start;
        return;
    }
    link_ = Remember();
    ip_.addStyle(FontStyle::Underline);
    ip_.setColor(options_.linkColour);
    const QString href = tag.attr("HREF"_L1);
    const QString name = tag.attr("NAME"_L1);
    if (!href.isEmpty()) {
        // Called once per link with a target, so the caller can handle events during a long page.
        // The start position is read only after it returns.
        if (options_.processEvents)
            options_.processEvents();
        TLinkRec rec{ip_.position(), 0, lkURL};
        const QString upper = href.trimmed().toUpper();
        QString target = href;
        const bool web = upper.size() < 600 && !upper.contains(u' ') &&
                         (upper.startsWith("HTTP"_L1) || upper.contains("WWW."_L1));
        if (web) {
            if (upper.startsWith("WWW."_L1))
                target = QStringLiteral("http://") + href.trimmed();
        } else {
            // An existing file becomes a file URL of its absolute path ("file:///home/...").
            const QFileInfo file(href);
            if (file.isFile())
                target = QStringLiteral("file://") + file.absoluteFilePath();
            if (target.toLower().startsWith("file:///"_L1)) {
                // The start position was taken before this prefix went in, so the prefix belongs
                // to the link's range.
                ip_.insertText(QStringLiteral("[FILE] "));
                rec.Kind = lkFile;
            }
        }
        if (map)
            map->push_back({target, rec});
    } else if (!name.isEmpty()) {
        if (map) {
            const int start = ip_.position();
            // The prefix has nine characters and must match in case: "Contents:Intro" is stored as
            // "Intro" with the kind lkContents, and any other name as a plain anchor.
            if (name.startsWith("Contents:"_L1)) {
                map->push_back({name.mid(9), {start, 0, lkContents}});
                Newline();
            } else {
                map->push_back({name, {start, 0, lkAnchor}});
            }
        }
        // A named anchor is only a position, so the link look set above is taken back before its
        // text arrives.
        RestoreLinkStyle();
    }
}

void Renderer::Image(const Tag& tag) {
    const QString src = tag.attr("SRC"_L1);
    if (src.isEmpty())
        return;
    const Remembered before = Remember();
    ip_.addStyle(FontStyle::Underline);
    ip_.setColor(options_.linkColour);

    QString widthText = tag.attr("WIDTH"_L1);
    QString heightText = tag.attr("HEIGHT"_L1);
    QString v;
    // The sources are asked from weakest to strongest: the tag's attributes, the rule for IMG,
    // then the rule for the picture's class. A value that is not empty replaces the one before,
    // for width and height separately.
    css_.GetValueFromCSS(QStringLiteral("IMG"), QStringLiteral("WIDTH"), v, {});
    if (!v.isEmpty())
        widthText = WithoutPx(v);
    css_.GetValueFromCSS(QStringLiteral("IMG"), QStringLiteral("HEIGHT"), v, {});
    if (!v.isEmpty())
        heightText = WithoutPx(v);
    const QString imageClass = tag.attr("CLASS"_L1);
    if (!imageClass.isEmpty()) {
        css_.GetValueFromCSS(imageClass, QStringLiteral("WIDTH"), v, QStringLiteral("CLASS"));
        if (!v.isEmpty())
            widthText = WithoutPx(v);
        css_.GetValueFromCSS(imageClass, QStringLiteral("HEIGHT"), v, QStringLiteral("CLASS"));
        if (!v.isEmpty())
            heightText = WithoutPx(v);
    }
    const auto width = ImageExtent(widthText, options_.clientWidth);
    const auto height = ImageExtent(heightText, options_.clientHeight);

    // An embedded picture gets no link map entry; only the placeholder does. For pics/fig.png
    // without ALT the text is [IMAGE: "fig.png"], and the entry covers its 18 characters while
    // keeping the full source.
    if (!EmbedJpeg(src, width, height)) {
        const QString alt = tag.attr("ALT"_L1);
        const QString text = QStringLiteral("[IMAGE: \"") +
                             (alt.isEmpty() ? FileNamePart(src) : alt) + QStringLiteral("\"]");
        const int start = ip_.position();
        ip_.insertText(text);
        if (options_.linkMap)
            options_.linkMap->push_back({src, {start, static_cast<int>(text.size()), lkImage}});
    }
    ip_.setSize(before.size);
    ip_.setColor(before.colour);
    if (!before.font.isEmpty())
        ip_.setFontName(before.font);
    ip_.setStyle(before.style);
}

// Inserts the picture itself and returns true, or returns false with the document unchanged so
// that Image can write its placeholder. Only existing files with a JPG or JPEG suffix are tried.
bool Renderer::EmbedJpeg(const QString& src, std::optional<int> width, std::optional<int> height) {
    const QFileInfo file(src);
    const QString suffix = file.suffix().toUpper();
    if (!file.isFile() || file.size() > kMaxImageFileBytes ||
        (suffix != "JPG"_L1 && suffix != "JPEG"_L1))
        return false;
    QImage picture;
    if (!picture.load(src, "JPEG") || picture.isNull())
        return false;
    const int pw = picture.width(), ph = picture.height();
    if (ph > 0 && pw > 0) {
        // A single given side sets the other in proportion: a picture of 800 by 600 with a width
        // of 400 becomes 300 high. With both sides given the picture may be distorted.
        if (width && !height)
            height = static_cast<int>(std::lround(double(*width) * ph / pw));
        else if (height && !width)
            width = static_cast<int>(std::lround(double(*height) * pw / ph));
    }
    // The lower bound matters for flat pictures: 1000 by 2 at a width of 100 gives a height of
    // 0.2, which rounds to 0 and is raised to 1.
    const int w = std::clamp(width.value_or(pw), 1, kMaxImageSide);
    const int h = std::clamp(height.value_or(ph), 1, kMaxImageSide);
    const QImage scaled = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return false;
    // Static, so that names stay unique across conversions. A repeated name in the same document
    // would replace the resource of a picture inserted earlier.
    static int imageNumber = 0;
    const QUrl name(QStringLiteral("vdimage:%1").arg(++imageNumber));
    // The format refers to the picture only by name, so the resource is registered under that name
    // before the picture is inserted.
    cursor_.document()->addResource(QTextDocument::ImageResource, name, scaled);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(w);
    format.setHeight(h);
    cursor_.insertImage(format);
    return true;
}

int Renderer::UnderscoreWidth() const {
    if (options_.underscoreWidth > 0)
        return options_.underscoreWidth;
    // Font metrics need a running GUI application; without one a fixed width stands in.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 7;
    const QFontMetricsF metrics(cursor_.document()->defaultFont());
    // HorizontalRule divides by this width, so it must not be 0.
    return std::max(1, static_cast<int>(std::lround(metrics.horizontalAdvance(u'_'))));
}

// Draws the rule as a line of underscores, since its length then follows from the character width.
// Alignment, colour and size are noted first and put back after the line.
void Renderer::HorizontalRule(const Tag& tag) {
    const Qt::Alignment alignment = ip_.alignment();
    const std::optional<QColor> colour = ip_.color();
    const int size = ip_.size();
    if (tag.attr("ALIGN"_L1).toUpper() == "CENTER"_L1)
        ip_.setAlignment(Qt::AlignHCenter);
    QString widthText = tag.attr("WIDTH"_L1).toUpper();
    if (widthText.isEmpty())
        widthText = QStringLiteral("60%");
    const bool percent = widthText.endsWith(u'%');
    if (percent)
        widthText.chop(1);
    else if (widthText.endsWith("PX"_L1))
        widthText.chop(2);
    const int number = WholeNumber(widthText).value_or(-1);

    ip_.setSize(10);
    Newline();
    // Widened before subtracting, so that extreme widths cannot overflow an int.
    const long long available = static_cast<long long>(options_.clientWidth) - options_.marginWidth;
    const int underscore = UnderscoreWidth();
    long long count;
    if (percent) {
        // With a client width of 800, a margin of 20 and underscores 7 wide, the full line has 780
        // / 7 + 1 = 112 characters, and the default of 60% gives 67.
        count = available / underscore + 1;
        count = std::llround(std::min(number, 100) / 100.0 * static_cast<double>(count));
    } else {
        count = std::min<long long>(number, available) / underscore + 1;
    }
    // An unreadable percentage, taken as -1, or a margin wider than the client area can make the
    // count negative, which here becomes an empty line.
    count = std::clamp<long long>(count, 0, kMaxRuleLength);
    ip_.setColor(QColor(Qt::black));
    ip_.setStyle({});
    ip_.insertText(QString(static_cast<qsizetype>(count), u'_'));
    Newline();
    ip_.setAlignment(alignment);
    ip_.setColor(colour);
    ip_.setSize(size);
}

// Applies style-sheet rules first, then the tag's own attributes, then its inline style, so that
// each later source overrides the earlier ones.
void Renderer::Font(const Tag& tag) {
    Save(tag.name);
    inFONT_ = true;
    Css(tag);
    const QString sizeText = tag.attr("SIZE"_L1).trimmed();
    // A signed size is relative, at 3 points a step: +2 on size 10 gives 16. The product is
    // computed as long long, and the sum is kept between 1 and 1638.
    if (const auto n = WholeNumber(sizeText)) {
        if (sizeText.startsWith(u'+') || sizeText.startsWith(u'-')) {
            ip_.setSize(static_cast<int>(std::clamp<long long>(ip_.size() + 3LL * *n, 1, 1638)));
        } else if (*n >= 1 && *n <= 7) {
            // Points for the absolute sizes 1 to 7, so SIZE=3 gives 10. Numbers outside that range
            // leave the size unchanged.
            static constexpr int kSizes[] = {4, 7, 10, 13, 14, 19, 27};
            ip_.setSize(kSizes[*n - 1]);
        }
    }
    if (const auto colour = ParseHTMLColor(tag.attr("COLOR"_L1)))
        ip_.setColor(colour);
    const QString face = tag.attr("FACE"_L1);
    if (!face.isEmpty())
        ip_.setFontName(face);
    InlineStyle(tag.attr("STYLE"_L1));
}

// Applies the properties it knows in the fixed order below, not in the order of the text. A size
// or colour that cannot be read leaves the current one in place.
void Renderer::InlineStyle(const QString& style) {
    if (style.isEmpty())
        return;
    // The value of the first occurrence of key anywhere in the text: what follows it, less
    // leading blanks and colons, up to the next ";" or double quote.
    auto valueOf = [&](QLatin1String key) -> std::optional<QString> {
        const qsizetype at = style.indexOf(key, 0, Qt::CaseInsensitive);
        if (at < 0)
            return std::nullopt;
        qsizetype from = at + key.size();
        while (from < style.size() && (style[from] == u' ' || style[from] == u':'))
            ++from;
        qsizetype to = from;
        while (to < style.size() && style[to] != u';' && style[to] != u'"')
            ++to;
        return style.mid(from, to - from);
    };
    if (const auto family = valueOf("font-family"_L1))
        ip_.setFontName(*family);
    if (const auto sizeText = valueOf("font-size"_L1))
        if (const auto size = CSSFontSize(*sizeText, ip_.size()))
            ip_.setSize(*size);
    if (const auto background = valueOf("background-color"_L1)) {
        if (const auto colour = ParseHTMLColor(*background)) {
            // Noted before the change, for Restore to put back. A colour that does not parse
            // leaves both the background and the saved value alone.
            savedBackground_ = ip_.background();
            backgroundSaved_ = true;
            ip_.setBackground(colour);
        }
    }
    if (const auto fontStyle = valueOf("font-style"_L1)) {
        // Each recognised word replaces the whole style set, so earlier bold or underline is gone
        // until the element is restored.
        const QString s = fontStyle->trimmed().toUpper();
        if (s == "BOLD"_L1)
            ip_.setStyle(FontStyle::Bold);
        else if (s == "ITALIC"_L1)
            ip_.setStyle(FontStyle::Italic);
        else if (s == "UNDERLINE"_L1)
            ip_.setStyle(FontStyle::Underline);
        else if (s == "STRIKEOUT"_L1)
            ip_.setStyle(FontStyle::StrikeOut);
    }
    if (const auto colourText = valueOf("color"_L1))
        if (const auto colour = ParseHTMLColor(*colourText))
            ip_.setColor(colour);
}

// Tries the path as it stands, then a relative one under styleSheetFolder. The folder is joined
// without a separator, so it has to end with one.
void Renderer::StyleSheetLink(const Tag& tag) {
    const QString href = tag.attr("HREF"_L1);
    if (tag.attr("REL"_L1).toUpper() != "STYLESHEET"_L1 || href.isEmpty())
        return;
    // A sheet beside the page is found without changing the process's current folder.
    if (QFileInfo(href).isFile())
        css_.LoadCSSFromFile(href);
    else if (!options_.styleSheetFolder.isEmpty() && QFileInfo(href).isRelative())
        css_.LoadCSSFromFile(options_.styleSheetFolder + href);
}

// Keeps the document's edit block balanced whatever leaves the conversion.
class EditBlock {
public:
    // Qt treats all edits inside the block as one step for undo.
    explicit EditBlock(QTextCursor& cursor) : cursor_(cursor) { cursor_.beginEditBlock(); }
    ~EditBlock() { cursor_.endEditBlock(); }
    // A copy would end the same block a second time.
    EditBlock(const EditBlock&) = delete;
    EditBlock& operator=(const EditBlock&) = delete;

private:
    QTextCursor& cursor_;
};

} // namespace

void RenderHTML(QTextCursor& cursor, const QString& html, const TRenderOptions& options) {
    QTextDocument* document = cursor.document();
    if (!document)
        return;
    if (options.clearing) {
        document->clear();
        if (options.linkMap)
            options.linkMap->clear();
        // Replaces the caller's cursor with a fresh one at the start of the emptied document.
        cursor = QTextCursor(document);
    }
    // Measured after any clearing: in that case there are no earlier entries left, and the loop at
    // the end has nothing to shift.
    const int insertedAt = cursor.position();
    const int charactersBefore = document->characterCount();
    const size_t earlierEntries = options.linkMap ? options.linkMap->size() : 0;
    {
        // Declared before the renderer and therefore destroyed after it, so the block ends once
        // the renderer is gone and before the characters are counted again.
        EditBlock block(cursor);
        Renderer renderer(cursor, options);
        renderer.Run(html);
    }
    // Links and anchors of earlier conversions that lie after the insertion point move with
    // their text.
    const int inserted = document->characterCount() - charactersBefore;
    // New entries already hold their final positions and are left out. If 20 characters went in at
    // position 50, an earlier entry at 80 moves to 100, one at exactly 50 moves to 70, and one at
    // 30 stays.
    for (size_t i = 0; i < earlierEntries; ++i) {
        TLinkRec& rec = (*options.linkMap)[i].rec;
        if (rec.Start >= insertedAt)
            rec.Start += inserted;
    }
}

} // namespace vd
