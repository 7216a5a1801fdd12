#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vd {

class TInsertionPoint;

// The size a CSS or inline-style font-size value gives at the current size: "20px" (any case) is
// 20 points, "150%" is 150 % of the current size rounded, a plain integer is points. Decimals,
// other units and values that are not positive give nothing.
std::optional<int> CSSFontSize(const QString& value, int currentSize);

// The small style-sheet store of the help renderer: selectors and declarations in two flat lists,
// upper-cased as written. A selector is a tag name ("H1"), a class (".NAME") or an id ("#NAME");
// a comma-separated group stays one selector. The declarations of one selector are contiguous. The
// first rule of a selector is the one used; later rules for it are kept but never found.
class TCSS {
public:
    // Appends the rules of a style-sheet text (comments removed) to the lists.
    void LoadCSSFromString(const QString& s);
    // Loads a style-sheet file (UTF-8) when it is a readable regular file; anything else is
    // ignored, as are read errors.
    void LoadCSSFromFile(const QString& fname);
    // Applies to the insertion point, in this order, the rule of the tag name, of "." + classval
    // and of "#" + idval; empty names are skipped. Only COLOR, FONT-FAMILY, FONT-WEIGHT,
    // FONT-STYLE, FONT-SIZE and TEXT-ALIGN have an effect.
    void DoCSS(TInsertionPoint* re, const QString& classval, const QString& fromelement,
               const QString& idval) const;
    // The value of the last non-empty declaration prop of the selector (element, tagtype "CLASS",
    // "ID" or none); with a tagtype, an id selector "#" + element wins over the named kind. Empty
    // when none.
    void GetValueFromCSS(const QString& element, const QString& prop, QString& value,
                         const QString& tagtype) const;

    int NumElements() const { return static_cast<int>(elements_.size()); }
    int NumProperties() const { return static_cast<int>(properties_.size()); }
    QString Element(int i) const { return elements_.at(i).text; }
    QString Property(int i) const { return properties_.at(i).text; }
    // The declarations of the selector found for (kind, name), in order.
    std::vector<QString> DeclarationsOf(const QString& kind, const QString& name) const;

private:
    struct Item {
        QString text;
        int data;
    };

    int FindSelector(const QString& kind, const QString& name) const;
    int FindExact(const QString& selector) const;
    std::vector<int> DeclarationIndexes(int selector) const;
    void ApplySelector(TInsertionPoint& re, int selector) const;

    std::vector<Item> elements_;   // data: index of the selector's first declaration
    std::vector<Item> properties_; // data: index of the declaration's selector
};

} // namespace vd
