/*
 * Loads small style sheets into TCSS and checks the result from three sides: the attributes DoCSS
 * sets on a TInsertionPoint, the selectors and declarations the parser stored, and single values
 * read with GetValueFromCSS. Parsed text is kept in upper case, so the expected strings are too.
 * Loads add to a sheet, which is why each test, and each row of the apply table, starts with a
 * TCSS of its own. CSSFontSize is also tested directly, with 10 as the base for percentages.
 */
#include "css_processing.h"
#include "insertion_point.h"
#include "temp_dir.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

namespace vd {
namespace {

// A 10-point document whose insertion point the style sheet is applied to.
struct Target {
    Target() {
        // The base for relative sizes: 150% of 10 gives the 15 expected below. Rows whose size
        // must not change expect 10 again.
        document.setDefaultFont(QFont(QStringLiteral("Sans"), 10));
        cursor = QTextCursor(&document);
    }
    // Declared before the cursor, so it is built first and destroyed last.
    QTextDocument document;
    QTextCursor cursor;
};

// One row: a sheet, the element, class and id it is applied for, and a check of the attributes
// that matter to that row.
struct ApplyCase {
    const char* name;
    const char* css;
    const char* element;
    const char* classval;
    const char* idval;
    std::function<void(const TInsertionPoint&)> check;
};

TEST(CssApply, SetsTheAttributesOfTheInsertionPoint) {
    // Where element, class and id rules all match, they are applied in that order, so the id's
    // navy is the colour left at the end.
    const ApplyCase cases[] = {
        {"colour and px size", "h1 { color: red; font-size: 20px }", "h1", "", "",
         [](const TInsertionPoint& ip) {
             EXPECT_EQ(ip.color(), QColor(255, 0, 0));
             EXPECT_EQ(ip.size(), 20);
         }},
        {"comment before the rule", "/* p { text-align: right } */ p { text-align: center }", "p",
         "", "", [](const TInsertionPoint& ip) { EXPECT_EQ(ip.alignment(), Qt::AlignHCenter); }},
        {"first of two rules wins", "p { color: red } p { color: blue; font-size: 30px }", "P", "",
         "",
         [](const TInsertionPoint& ip) {
             EXPECT_EQ(ip.color(), QColor(255, 0, 0));
             // The second p rule is not merged into the first: its 30px is ignored along with its
             // blue.
             EXPECT_EQ(ip.size(), 10);
         }},
        {"quoted family list", "body { font-family: 'Courier New', Arial }", "BODY", "", "",
         [](const TInsertionPoint& ip) { EXPECT_EQ(ip.fontName(), "COURIER NEW"); }},
        {"percentage size", "p { font-size: 150% }", "p", "", "",
         [](const TInsertionPoint& ip) { EXPECT_EQ(ip.size(), 15); }},
        {"em and decimal sizes change nothing", "p { font-size: 2em } b { font-size: 1.5px }", "p",
         "", "", [](const TInsertionPoint& ip) { EXPECT_EQ(ip.size(), 10); }},
        {"plain integer size", "p { font-size: 18 }", "p", "", "",
         [](const TInsertionPoint& ip) { EXPECT_EQ(ip.size(), 18); }},
        {"weights and styles",
         "em { font-weight: 700; font-style: oblique; font-style: underline }", "em", "", "",
         [](const TInsertionPoint& ip) {
             // 700 counts as bold and oblique as italic; the two font-style declarations add up
             // instead of replacing each other.
             EXPECT_EQ(ip.style(), FontStyle::Bold | FontStyle::Italic | FontStyle::Underline);
         }},
        {"normal style clears the set", "b { font-weight: bold; font-style: normal }", "b", "", "",
         [](const TInsertionPoint& ip) { EXPECT_EQ(ip.style(), FontStyles()); }},
        {"element, then class, then id", "p {color: red} .note {color: green} #one {color: navy}",
         "p", "note", "one",
         [](const TInsertionPoint& ip) { EXPECT_EQ(ip.color(), QColor(0, 0, 0x80)); }},
        {"bad colours and unknown names are ignored",
         "p { color: #12; background: red; color: #GG0000; text-align: justify }", "p", "", "",
         [](const TInsertionPoint& ip) {
             // "#12" is too short and "#GG0000" is not hexadecimal, and background does not set
             // the text colour, so no colour is set at all.
             EXPECT_FALSE(ip.color().has_value());
             EXPECT_EQ(ip.alignment(), Qt::AlignLeft);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        TInsertionPoint ip(t.cursor);
        TCSS css;
        css.LoadCSSFromString(QString::fromUtf8(c.css));
        // The class comes before the element here, unlike the field order of ApplyCase.
        css.DoCSS(&ip, c.classval, c.element, c.idval);
        c.check(ip);
    }
}

TEST(CssParse, BuildsSelectorsAndDeclarationsAsWritten) {
    TCSS css;
    css.LoadCSSFromString("h1 { color: red; font-size: 20px }\n"
                          "h1, h2 { color: blue }\n"
                          "/* a { color: lime } */\n"
                          "color: white;\n"
                          "p { text-align: center }");
    // Stops the test on a wrong count, so that the indexes below stay in range.
    ASSERT_EQ(css.NumElements(), 4);
    EXPECT_EQ(css.Element(0), "H1");
    EXPECT_EQ(css.Element(1), "H1, H2");
    // Outside a block a declaration without braces reads as a selector of its own.
    EXPECT_EQ(css.Element(2), "COLOR: WHITE");
    EXPECT_EQ(css.Element(3), "P");
    // Two from H1, one from the group and one from P; the commented rule and the line without
    // braces add none.
    EXPECT_EQ(css.NumProperties(), 4);
    EXPECT_EQ(css.DeclarationsOf({}, "h1"),
              (std::vector<QString>{"COLOR: RED", "FONT-SIZE: 20PX"}));
    // h2 occurs only inside "H1, H2", which is stored as one name.
    EXPECT_TRUE(css.DeclarationsOf({}, "h2").empty());
    EXPECT_TRUE(css.DeclarationsOf({}, "COLOR: WHITE").empty());
    EXPECT_EQ(css.DeclarationsOf({}, "p"), (std::vector<QString>{"TEXT-ALIGN: CENTER"}));
}

// The group is stored as a single selector, so a lookup needs the whole text to match it.
TEST(CssParse, AGroupSelectorIsFoundByNeitherMember) {
    TCSS css;
    css.LoadCSSFromString("h1, h2 { color: red }");
    Target t;
    TInsertionPoint ip(t.cursor);
    css.DoCSS(&ip, {}, "H1", {});
    css.DoCSS(&ip, {}, "H2", {});
    EXPECT_FALSE(ip.color().has_value());
}

TEST(CssParse, DeclarationsBeforeAnySelectorAndUnbalancedBracesAreHarmless) {
    TCSS css;
    css.LoadCSSFromString("\n{ color: red } } p { color: blue { x } ; } {");
    // Neither the block without a selector nor the trailing "; } {" adds an element.
    EXPECT_EQ(css.NumElements(), 1);
    EXPECT_EQ(css.Element(0), "P");
    // Text before a "{" inside a block is dropped; the scan goes on after it.
    EXPECT_EQ(css.DeclarationsOf({}, "p"), (std::vector<QString>{"X"}));
}

TEST(CssParse, LaterLoadsAppendToTheSheet) {
    TCSS css;
    css.LoadCSSFromString("p { color: red }");
    css.LoadCSSFromString("p { color: blue } h3 { font-size: 30px }");
    // One rule from the first load and two from the second. The repeated p is stored as well, but
    // a lookup returns the first match, which is red.
    EXPECT_EQ(css.NumElements(), 3);
    EXPECT_EQ(css.DeclarationsOf({}, "p"), (std::vector<QString>{"COLOR: RED"}));
    EXPECT_EQ(css.DeclarationsOf({}, "h3"), (std::vector<QString>{"FONT-SIZE: 30PX"}));
}

TEST(CssParse, AStrayEndOfCommentDoesNotStopTheRemoval) {
    TCSS css;
    css.LoadCSSFromString("p { color: red; */ } /* h1 { color: blue } */ h2 { color: lime }");
    ASSERT_EQ(css.NumElements(), 2);
    EXPECT_EQ(css.Element(0), "P");
    EXPECT_EQ(css.Element(1), "H2");
    // The stray mark stays behind as a declaration of P, while the complete comment after it is
    // still removed.
    EXPECT_EQ(css.DeclarationsOf({}, "p"), (std::vector<QString>{"COLOR: RED", "*/"}));
}

TEST(CssParse, ACommentFormedByRemovingAnotherIsRemovedToo) {
    TCSS css;
    // Removing "/*a*/" joins "/" and "*" into a new comment that runs to the next "*/".
    css.LoadCSSFromString("p {color: red} //*a*/* h1 {color: blue} */ h2 {color: lime}");
    // The h1 rule lies inside the newly formed comment and disappears with it.
    EXPECT_EQ(css.NumElements(), 2);
    EXPECT_EQ(css.Element(0), "P");
    EXPECT_EQ(css.Element(1), "H2");
}

TEST(CssValue, IdRuleWinsOverClassAndTheLastDeclarationCounts) {
    TCSS css;
    // The last "width:" has no value and must not wipe out the 300px before it.
    css.LoadCSSFromString(".wide { width: 100px } #wide { width: 200px; width: 300px; width: }"
                          " img { width: 50px; height: 'x' }");
    // One variable serves all the calls, so each has to overwrite what the last one left, with an
    // empty string when nothing is found.
    QString value = "stale";
    css.GetValueFromCSS("wide", "width", value, "CLASS");
    EXPECT_EQ(value, "300PX");
    css.GetValueFromCSS("img", "WIDTH", value, {});
    EXPECT_EQ(value, "50PX");
    css.GetValueFromCSS("img", "height", value, {});
    EXPECT_EQ(value, "X");
    css.GetValueFromCSS("img", "color", value, {});
    EXPECT_EQ(value, "");
    css.GetValueFromCSS("missing", "width", value, "CLASS");
    EXPECT_EQ(value, "");
}

TEST(CssFile, LoadsARegularFileAndSkipsEverythingElse) {
    test::TempDir dir;
    const std::string sheet = dir.write("help.css", "h2 { color: green }");
    TCSS css;
    // All four loads go into the same sheet, so the count of 1 below shows that the other three
    // added nothing.
    css.LoadCSSFromFile(QString::fromStdString(sheet));
    css.LoadCSSFromFile(QString::fromStdString(dir.file("missing.css")));
    css.LoadCSSFromFile(QString::fromStdString(dir.path())); // a folder
    css.LoadCSSFromFile("/dev/zero");                        // never ends: must not be read
    ASSERT_EQ(css.NumElements(), 1);
    EXPECT_EQ(css.Element(0), "H2");
}

TEST(CssFontSize, ReadsPixelsPercentagesAndPlainNumbersOnly) {
    EXPECT_EQ(CSSFontSize("20px", 10), 20);
    EXPECT_EQ(CSSFontSize(" 20 PX ", 10), 20);
    EXPECT_EQ(CSSFontSize("150%", 10), 15);
    // 12.5 is rounded up to 13.
    EXPECT_EQ(CSSFontSize("125%", 10), 13);
    EXPECT_EQ(CSSFontSize("14", 10), 14);
    // Other units, words, zero and negative numbers give no size.
    EXPECT_FALSE(CSSFontSize("1.5em", 10));
    EXPECT_FALSE(CSSFontSize("12pt", 10));
    EXPECT_FALSE(CSSFontSize("large", 10));
    EXPECT_FALSE(CSSFontSize("0", 10));
    EXPECT_FALSE(CSSFontSize("-4px", 10));
}

} // namespace
} // namespace vd
