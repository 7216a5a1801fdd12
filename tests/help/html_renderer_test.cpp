/*
 * Renders short HTML pages with RenderHTML into in-memory QTextDocuments, then checks the
 * paragraphs, formats and link map entries that come out. Rendered makes the call in its
 * constructor and afterwards answers questions about a word by locating it in the plain text and
 * reading the format there. RunCases builds a new Rendered for each table row, so no state passes
 * from one case to the next. Tests that insert into existing text call RenderHTML directly,
 * because the document, cursor, options and link map must survive from one call to the next. The
 * expected sizes build on the 12-point default font.
 */
#include "html_renderer.h"
#include "insertion_point.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <gtest/gtest.h>

#include <functional>

namespace vd {
namespace {

// A help page rendered into a fresh 12-point document with its link map.
struct Rendered {
    // Takes the options by value, so a caller can reuse its own copy for several pages. Whatever
    // link map the caller had set is replaced by the member, which is already constructed when
    // this body runs although it is declared further down.
    explicit Rendered(const QString& html, TRenderOptions options = {}) {
        // Has to come before the rendering: relative sizes are worked out from this font, so H1 is
        // expected at 12 + 12 = 24 and PRE at 12 - 1 = 11.
        document.setDefaultFont(QFont(QStringLiteral("Sans"), 12));
        options.linkMap = &links;
        // Underscores count as 10 pixels each, whatever the caller passed; the expected lengths in
        // the horizontal rule test depend on it.
        options.underscoreWidth = 10;
        QTextCursor cursor(&document);
        RenderHTML(cursor, html, options);
    }

    QString text() const { return document.toPlainText(); }

    // Walks the paragraphs in document order and keeps the empty ones, so expected lists show each
    // extra break as an empty string.
    QStringList blocks() const {
        QStringList result;
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            result << b.text();
        return result;
    }

    // Position of the first occurrence of word; fails the test when it is not there.
    int find(const QString& word) const {
        // The plain text has one character for each document position, with a paragraph end as a
        // single newline, so the index can serve directly as a cursor position.
        const int at = static_cast<int>(text().indexOf(word));
        // Not fatal: on a miss the test is marked failed but goes on with -1. formatOf then reads
        // at position 0 and blockOf gets an invalid block, so later failures of the same case may
        // only be echoes of this one.
        EXPECT_GE(at, 0) << "not rendered: " << word.toStdString();
        return at;
    }

    QTextCharFormat formatOf(const QString& word) const {
        // A cursor can only be built on a non-const document; here it is used for reading alone,
        // so the const promise of the helper holds.
        QTextCursor c(const_cast<QTextDocument*>(&document));
        // A cursor reports the format of the character before it, hence the step of one: for a
        // word at index 3 the cursor goes to 4 and describes the character at 3. Only the first
        // letter of the word is examined.
        c.setPosition(find(word) + 1);
        return c.charFormat();
    }

    QTextBlock blockOf(const QString& word) const { return document.findBlock(find(word)); }

    int size(const QString& word) const { return qRound(formatOf(word).fontPointSize()); }
    FontStyles style(const QString& word) const { return StyleOf(formatOf(word)); }
    QColor colour(const QString& word) const { return formatOf(word).foreground().color(); }
    // Asks whether a foreground was set at all. The colour itself can't tell, since an unset brush
    // also yields a colour.
    bool coloured(const QString& word) const {
        return formatOf(word).hasProperty(QTextFormat::ForegroundBrush);
    }
    QString font(const QString& word) const {
        // Gives the first family of the list, or an empty string when the format names none.
        return formatOf(word).fontFamilies().toStringList().value(0);
    }
    Qt::Alignment alignment(const QString& word) const {
        // Vertical bits are masked off, and a value with no horizontal bit counts as left, so
        // expectations need not tell an unset alignment from an explicit left one.
        const Qt::Alignment a = blockOf(word).blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        return a ? a : Qt::AlignLeft;
    }
    double indent(const QString& word) const { return StartIndentOf(blockOf(word).blockFormat()); }

    QTextDocument document;
    TLinkMap links;
};

// One row of a table-driven test: a page and the checks to run on its result. The name is kept as
// a bare pointer, which suits the string literals used here.
struct Case {
    const char* name;
    QString html;
    std::function<void(const Rendered&)> check;
};

// Each page is rendered afresh and destroyed before the next, so the order of the rows doesn't
// matter. A failed EXPECT in one row doesn't stop the rows after it.
void RunCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Adds the case name to any failure reported below, including those raised inside find,
        // where the line number alone wouldn't show which page was at fault.
        SCOPED_TRACE(c.name);
        const Rendered r(c.html);
        c.check(r);
    }
}

TEST(Renderer, TextRunsFollowTheWhitespaceRules) {
    // Outside PRE a source line break vanishes instead of becoming a blank. Blanks collapse only
    // within one run of text: the run before the B tag ends in a blank and the one inside it
    // starts with one, so both survive. When a tag or comment is never closed, the text before its
    // opening bracket is kept, including a trailing blank.
    RunCases({
        {"a source line break joins the words", "one\r\ntwo\nthree",
         [](const Rendered& r) { EXPECT_EQ(r.text(), "onetwothree"); }},
        {"blanks and tabs collapse to one blank", "a  b\t\tc \t d",
         [](const Rendered& r) { EXPECT_EQ(r.text(), "a b c d"); }},
        {"each run collapses on its own", "a <b> b</b>",
         [](const Rendered& r) { EXPECT_EQ(r.text(), "a  b"); }},
        {"PRE keeps blanks and breaks in a monospaced font one point smaller",
         "x<pre>a  b\r\n\tc</pre>y",
         [](const Rendered& r) {
             // CR LF counts as one break inside PRE and the tab turns into a single blank. The
             // element also breaks before and after itself, which puts x and y in paragraphs of
             // their own.
             EXPECT_EQ(r.blocks(), (QStringList{"x", "a  b", " c", "y"}));
             EXPECT_EQ(r.font("a  b"), "Courier New");
             EXPECT_EQ(r.size("a  b"), 11);
             EXPECT_EQ(r.size("y"), 12);
             EXPECT_NE(r.font("y"), "Courier New");
         }},
        {"comments are skipped", "a<!-- <b>hidden</b> -->b<!---->c",
         [](const Rendered& r) { EXPECT_EQ(r.text(), "abc"); }},
        {"a comment opener too short for a comment is an ignored tag", "a<!-->b",
         [](const Rendered& r) { EXPECT_EQ(r.text(), "ab"); }},
        {"HEAD, TITLE and SCRIPT text is not shown",
         "<head><title>T</title></head>a<script>var x = 1;</script>b",
         [](const Rendered& r) { EXPECT_EQ(r.text(), "ab"); }},
        {"a byte-order mark read as single bytes is dropped",
         QString::fromUtf8("\u00EF\u00BB\u00BFHi"),
         [](const Rendered& r) { EXPECT_EQ(r.text(), "Hi"); }},
        {"an unterminated tag ends the page", "Before <b>bold</b> <i never closed",
         [](const Rendered& r) { EXPECT_EQ(r.text(), "Before bold "); }},
        {"an unterminated comment ends the page", "kept<!-- never closed <b>x</b>",
         [](const Rendered& r) { EXPECT_EQ(r.text(), "kept"); }},
        {"blanks after < and tags in any case", "a< B >b</ b >c",
         [](const Rendered& r) {
             EXPECT_EQ(r.text(), "abc");
             EXPECT_EQ(r.style("b"), FontStyle::Bold);
             EXPECT_EQ(r.style("c"), FontStyles());
         }},
    });
}

TEST(Renderer, ParagraphsAndAlignment) {
    RunCases({
        {"P ALIGN centres; the next P is left even against a style sheet",
         "<style>p { text-align: right }</style>Intro<p align=\"center\">Mid</p><p>Next</p>",
         [](const Rendered& r) {
             EXPECT_EQ(r.alignment("Mid"), Qt::AlignHCenter);
             EXPECT_EQ(r.alignment("Next"), Qt::AlignLeft);
             EXPECT_EQ(r.alignment("Intro"), Qt::AlignLeft);
             // Four breaks make five paragraphs. The opening and the closing P break once each, so
             // neighbouring paragraphs have an empty one between them and the page ends on an
             // empty one.
             EXPECT_EQ(r.blocks(), (QStringList{"Intro", "Mid", "", "Next", ""}));
         }},
        {"ALIGN RIGHT and unknown values", "<p align=right>R</p><p align=justify>J</p>",
         [](const Rendered& r) {
             EXPECT_EQ(r.alignment("R"), Qt::AlignRight);
             EXPECT_EQ(r.alignment("J"), Qt::AlignLeft);
         }},
        {"CENTER applies to the caret's paragraph; a stray closing one sets left",
         "<center>C<br></center>L</center>",
         [](const Rendered& r) {
             // The BR moves the caret to a new paragraph before the first closing tag, so that tag
             // sets the new paragraph left and C keeps its centring. Without the BR, C and L would
             // share one paragraph and one alignment.
             EXPECT_EQ(r.alignment("C"), Qt::AlignHCenter);
             EXPECT_EQ(r.alignment("L"), Qt::AlignLeft);
         }},
        {"BR breaks the paragraph", "a<br>b<br/>c",
         [](const Rendered& r) {
             EXPECT_EQ(r.blocks(), (QStringList{"a", "b", "c"}));
         }},
        {"BLOCKQUOTE indents both sides by 30 points", "<blockquote>Q</blockquote>After",
         [](const Rendered& r) {
             EXPECT_EQ(r.indent("Q"), 30);
             EXPECT_EQ(RightIndentOf(r.blockOf("Q").blockFormat()), 30);
             EXPECT_EQ(r.indent("After"), 0);
         }},
    });
}

TEST(Renderer, HeadingsHaveTheirSizesAndStyles) {
    RunCases({
        {"H1 is 12 points larger and bold after two breaks; H2 is 7 larger and not bold",
         "Body<h1>Big</h1><h2>Sub</h2>Text",
         [](const Rendered& r) {
             // Two breaks stand between Body and Big and again between Big and Sub, each pair
             // leaving an empty paragraph; a single break follows Sub.
             EXPECT_EQ(r.blocks(), (QStringList{"Body", "", "Big", "", "Sub", "Text"}));
             EXPECT_EQ(r.size("Big"), 24);
             EXPECT_EQ(r.style("Big"), FontStyle::Bold);
             EXPECT_EQ(r.size("Sub"), 19);
             EXPECT_EQ(r.style("Sub"), FontStyles());
             EXPECT_EQ(r.size("Text"), 12);
             EXPECT_EQ(r.style("Text"), FontStyles());
         }},
        {"H3 to H5", "<h3>Three</h3><h4>Four</h4><h5>Five</h5>",
         [](const Rendered& r) {
             // Measured from the 12-point base these headings add 5, 2 and 1 points. H3 is the one
             // that is italic as well as bold.
             EXPECT_EQ(r.size("Three"), 17);
             EXPECT_EQ(r.style("Three"), FontStyle::Bold | FontStyle::Italic);
             EXPECT_EQ(r.size("Four"), 14);
             EXPECT_EQ(r.style("Four"), FontStyle::Bold);
             EXPECT_EQ(r.size("Five"), 13);
             EXPECT_EQ(r.style("Five"), FontStyle::Bold);
         }},
        {"ALIGN and a heading inside P", "<p>Para<h2 align=center>Head</h2>",
         [](const Rendered& r) {
             EXPECT_EQ(r.alignment("Head"), Qt::AlignHCenter);
             EXPECT_EQ(r.alignment("Para"), Qt::AlignLeft);
             // Two paragraphs further down means one empty paragraph between the open P's text and
             // the heading.
             EXPECT_EQ(r.blockOf("Head").blockNumber(), r.blockOf("Para").blockNumber() + 2);
         }},
    });
}

TEST(Renderer, ListsNumberAndIndentTheirItems) {
    RunCases({
        {"OL numbers from 1, UL shows a bullet and two blanks",
         "<ol><li>One<li>Two</ol><ul><li>Dot</ul>After",
         [](const Rendered& r) {
             EXPECT_TRUE(r.blocks().contains("1. One"));
             EXPECT_TRUE(r.blocks().contains("2. Two"));
             // Numbers and bullets are ordinary characters of the paragraph, not Qt list
             // formatting, whose markers would not appear in the block text. They therefore count
             // towards positions in the document.
             EXPECT_TRUE(r.blocks().contains(QString::fromUtf16(u"\u2022  Dot")));
             EXPECT_EQ(r.indent("One"), 10);
             EXPECT_EQ(r.indent("Two"), 10);
             EXPECT_EQ(r.indent("Dot"), 10);
             EXPECT_EQ(r.indent("After"), 0);
         }},
        {"nested lists indent by level and return",
         "<ul><li>Outer<ol><li>Inner</ol><li>Back</ul>Done",
         [](const Rendered& r) {
             EXPECT_EQ(r.indent("Outer"), 10);
             // Each level adds 10: the inner list sits at 20, and its end tag must bring Back to
             // 10 rather than 0. The inner OL also counts from 1 by itself.
             EXPECT_EQ(r.indent("Inner"), 20);
             EXPECT_EQ(r.indent("Back"), 10);
             EXPECT_EQ(r.indent("Done"), 0);
             EXPECT_TRUE(r.blocks().contains("1. Inner"));
         }},
        {"a second list at the same level starts at the same indent",
         "<ul><li>A</ul><ul><li>B<li>C</ul>",
         [](const Rendered& r) {
             // The first end tag has to undo its level completely; if one were left over, B and C
             // would come out at 20.
             EXPECT_EQ(r.indent("A"), 10);
             EXPECT_EQ(r.indent("B"), 10);
             EXPECT_EQ(r.indent("C"), 10);
         }},
        {"an item outside any list gets a bullet", "<li>Loose",
         [](const Rendered& r) {
             EXPECT_TRUE(r.text().contains(QString::fromUtf16(u"\u2022  Loose")));
         }},
        {"nesting deeper than 20 levels is capped",
         QString("<ul>").repeated(30) + "<li>Deep" + QString("</ul>").repeated(30) + "End",
         [](const Rendered& r) {
             // Thirty lists are opened, but the indent may not pass 20 levels of 10, that is 200.
             // The thirty end tags must still lead back to exactly 0, so levels beyond the cap
             // can't leave an indent behind for the text that follows.
             EXPECT_LE(r.indent("Deep"), 10 * 20);
             EXPECT_EQ(r.indent("End"), 0);
         }},
    });
}

TEST(Renderer, AnchorsAndContentsEntriesGoIntoTheLinkMap) {
    const Rendered r("Top<a name=\"Contents:Usage\"></a>Use<a name=\"plain\">Plain</a>"
                     "<a name=\"contents:lower\"></a>");
    // Fatal on purpose, as are the other size checks before indexing: with fewer entries the lines
    // below would read past the end of the map.
    ASSERT_EQ(r.links.size(), 3u);
    EXPECT_EQ(r.links[0].str, "Usage");
    EXPECT_EQ(r.links[0].rec.Kind, lkContents);
    // The entry points to the position right after Top, at the end of that paragraph, and not to
    // the start of the one holding Use.
    EXPECT_EQ(r.links[0].rec.Start, 3);
    // The contents entry adds a paragraph break; a plain anchor does not.
    EXPECT_EQ(r.blocks().first(), "Top");
    EXPECT_EQ(r.links[1].str, "plain");
    EXPECT_EQ(r.links[1].rec.Kind, lkAnchor);
    // An anchor marks a place only, so its length stays 0 even though the element encloses the
    // word Plain.
    EXPECT_EQ(r.links[1].rec.Length, 0);
    EXPECT_EQ(r.links[2].rec.Kind, lkAnchor); // the prefix is case-sensitive
    EXPECT_EQ(r.blocks().at(1), "UsePlain");
    // Anchor text is not styled as a link.
    EXPECT_EQ(r.style("Plain"), FontStyles());
    EXPECT_FALSE(r.coloured("Plain"));
}

TEST(Renderer, LinksAreRecordedWithTheirKinds) {
    test::TempDir dir;
    // The file has to exist on disk for this case: the href built from it is a bare path with no
    // scheme, and it is expected to be taken as a file link.
    const QString existing = QString::fromStdString(dir.write("notes.txt", "x"));
    const Rendered r("<a href=\"www.example.com\">Web</a> <a href=\"WWW.Example.ORG\">Up</a> "
                     "<a href=\"https://example.com/a b\">Blank</a> <a href=\"#Usage\">Jump</a> "
                     "<a href=\"" +
                     existing +
                     "\">Notes</a> <a href=\"file:///nowhere/x.txt\">Gone</a> "
                     "<a href=\"other.html\">Other</a> after");
    ASSERT_EQ(r.links.size(), 7u);
    // An address starting with www gets a scheme put in front, whatever its case. The rest keeps
    // its spelling, as the upper-case entry below shows.
    EXPECT_EQ(r.links[0].str, "http://www.example.com");
    EXPECT_EQ(r.links[0].rec.Kind, lkURL);
    EXPECT_EQ(r.links[1].str, "http://WWW.Example.ORG");
    EXPECT_EQ(r.links[2].str, "https://example.com/a b"); // a blank makes it no web address
    EXPECT_EQ(r.links[2].rec.Kind, lkURL);
    EXPECT_EQ(r.links[3].str, "#Usage");
    EXPECT_EQ(r.links[3].rec.Kind, lkURL);
    // A bare path is stored with the file scheme added, while the next link, which already has the
    // scheme, is stored unchanged. That one counts as a file link although its target is a made-up
    // path.
    EXPECT_EQ(r.links[4].str, "file://" + existing);
    EXPECT_EQ(r.links[4].rec.Kind, lkFile);
    EXPECT_EQ(r.links[5].str, "file:///nowhere/x.txt");
    EXPECT_EQ(r.links[5].rec.Kind, lkFile);
    EXPECT_EQ(r.links[6].rec.Kind, lkURL);

    // The link covers its text, "[FILE] " in front of a file link included.
    const int notes = r.find("[FILE] Notes");
    EXPECT_EQ(r.links[4].rec.Start, notes);
    // The marker is part of the link: 7 characters of "[FILE] " plus the 5 of Notes give a length
    // of 12.
    EXPECT_EQ(r.links[4].rec.Length, QString("[FILE] Notes").size());
    EXPECT_EQ(r.links[0].rec.Start, r.find("Web"));
    EXPECT_EQ(r.links[0].rec.Length, 3);
    EXPECT_EQ(r.style("Web"), FontStyle::Underline);
    EXPECT_EQ(r.colour("Web"), QColor(0, 0, 255));
    EXPECT_EQ(r.style("[FILE]"), FontStyle::Underline);
    EXPECT_EQ(r.style("after"), FontStyles());
    EXPECT_FALSE(r.coloured("after"));
}

TEST(Renderer, ImagesBecomePlaceholdersOrEmbeddedPictures) {
    test::TempDir dir;
    // The upper-case extension checks that the picture is recognised as a JPEG regardless of case.
    const QString jpeg = QString::fromStdString(dir.file("photo.JPG"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));
    const QString png = QString::fromStdString(dir.file("shot.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));

    // Covers the sources of a placeholder's label: the ALT text if given, otherwise the file name
    // without its folder, with a backslash accepted as separator. The PNG exists on disk and still
    // becomes a placeholder; the JPEG is the one that gets embedded.
    const Rendered r("<img src=\"missing/logo.gif\" alt=\"Logo\"> <img src=\"dir\\pic.png\">"
                     " <img src=\"" +
                     png + "\"> <img src=\"" + jpeg + "\" width=\"10\"> <img alt=\"none\">end");
    // Only the start is compared, because the embedded picture follows as an object character in
    // the plain text.
    EXPECT_TRUE(
        r.text().startsWith("[IMAGE: \"Logo\"] [IMAGE: \"pic.png\"] [IMAGE: \"shot.png\"] "));
    // Three placeholders, three entries: neither the embedded JPEG nor the IMG without a source
    // adds one.
    ASSERT_EQ(r.links.size(), 3u);
    EXPECT_EQ(r.links[0].str, "missing/logo.gif");
    EXPECT_EQ(r.links[0].rec.Kind, lkImage);
    EXPECT_EQ(r.links[0].rec.Start, 0);
    EXPECT_EQ(r.links[0].rec.Length, QString("[IMAGE: \"Logo\"]").size());
    EXPECT_EQ(r.style("[IMAGE"), FontStyle::Underline);
    EXPECT_EQ(r.colour("[IMAGE"), QColor(0, 0, 255));
    EXPECT_EQ(r.style("end"), FontStyles());

    // The JPEG is embedded, scaled to the given width with its height in proportion.
    int images = 0;
    for (QTextBlock b = r.document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            // An embedded picture is a fragment of its own whose character format is an image
            // format, so text fragments can be passed over by looking at the format.
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            ++images;
            EXPECT_EQ(f.toImageFormat().width(), 10);
            EXPECT_EQ(f.toImageFormat().height(), 5);
            // The format's name is the key under which the document holds the pixels. Checking
            // them too shows that the stored picture was scaled to 10 by 5, not merely displayed
            // at that size.
            const QImage stored =
                r.document.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()))
                    .value<QImage>();
            EXPECT_EQ(stored.size(), QSize(10, 5));
        }
    EXPECT_EQ(images, 1);
}

TEST(Renderer, ImageSizesFromAttributesAndStyleSheets) {
    test::TempDir dir;
    const QString jpeg = QString::fromStdString(dir.file("p.jpeg"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));
    // The source is 40 by 20, so a missing dimension follows from the ratio 2 to 1: a height of 10
    // gives a width of 20, and a width of 8 from the style sheet gives a height of 4. The style
    // sheet wins over the attribute, and an attribute that can't be used leaves the picture at its
    // own size.
    const struct {
        const char* name;
        QString html;
        QSize expected;
    } cases[] = {
        {"own size", "<img src=\"" + jpeg + "\">", {40, 20}},
        {"height alone", "<img src=\"" + jpeg + "\" height=10>", {20, 10}},
        {"a unit on the attribute gives no width",
         "<img src=\"" + jpeg + "\" width=10px>",
         {40, 20}},
        {"percent of the client width", "<img src=\"" + jpeg + "\" width=\"10%\">", {60, 30}},
        {"style sheet for IMG, less its px",
         "<style>img { width: 8px }</style><img src=\"" + jpeg + "\" width=30>",
         {8, 4}},
        {"class rule after the element rule",
         "<style>img { width: 8px } .big { width: 80px }</style><img class=big src=\"" + jpeg +
             "\">",
         {80, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRenderOptions options;
        // The base for the percentage case: 10 % of 600 is 60 pixels wide, and so 30 high.
        options.clientWidth = 600;
        const Rendered r(c.html, options);
        QTextCursor cursor(const_cast<QTextDocument*>(&r.document));
        // A style block puts no text into the document, so the picture is its first character and
        // a cursor just behind it reports the image format.
        cursor.setPosition(1);
        ASSERT_TRUE(cursor.charFormat().isImageFormat());
        const QTextImageFormat f = cursor.charFormat().toImageFormat();
        EXPECT_EQ(QSize(qRound(f.width()), qRound(f.height())), c.expected);
    }
}

TEST(Renderer, FontAndInlineStyles) {
    RunCases({
        {"SIZE +2 adds six points, 5 is 14 points",
         "<font size=\"+2\">Plus</font><font size=5>Five</font><font size=-1>Minus</font>"
         "<font size=9>Nine</font>Back",
         [](const Rendered& r) {
             // Signed sizes move three points per step from the base: +2 gives 12 + 6 = 18 and -1
             // gives 12 - 3 = 9. Unsigned sizes are absolute, so 5 is 14 whatever the base, and
             // the out-of-range 9 leaves the 12 points alone.
             EXPECT_EQ(r.size("Plus"), 18);
             EXPECT_EQ(r.size("Five"), 14);
             EXPECT_EQ(r.size("Minus"), 9);
             EXPECT_EQ(r.size("Nine"), 12);
             EXPECT_EQ(r.size("Back"), 12);
         }},
        {"COLOR and FACE, restored at the end",
         "<font color=\"#00ff00\" face=\"Serif\">Green</font><font color=\"#0f0\">Short</font>Back",
         [](const Rendered& r) {
             EXPECT_EQ(r.colour("Green"), QColor(0, 255, 0));
             EXPECT_EQ(r.font("Green"), "Serif");
             // The three-digit form is not taken as a colour, so the text stays without a
             // foreground instead of turning green.
             EXPECT_FALSE(r.coloured("Short"));
             EXPECT_FALSE(r.coloured("Back"));
             EXPECT_EQ(r.font("Back"), "Sans");
         }},
        {"inline style on SPAN",
         "<span style=\"font-size: 20px; color: red; font-style: italic\">Styled</span>Plain",
         [](const Rendered& r) {
             // The number of pixels is used directly as points; no conversion by screen resolution
             // takes place.
             EXPECT_EQ(r.size("Styled"), 20);
             EXPECT_EQ(r.colour("Styled"), QColor(255, 0, 0));
             EXPECT_EQ(r.style("Styled"), FontStyle::Italic);
             EXPECT_EQ(r.size("Plain"), 12);
             EXPECT_EQ(r.style("Plain"), FontStyles());
         }},
        {"color inside background-color is found first",
         "<span style=\"background-color: yellow\">Marked</span>Clear",
         [](const Rendered& r) {
             EXPECT_EQ(r.formatOf("Marked").background().color(), QColor(255, 255, 0));
             EXPECT_EQ(r.colour("Marked"), QColor(255, 255, 0));
             EXPECT_FALSE(r.formatOf("Clear").hasProperty(QTextFormat::BackgroundBrush));
         }},
        {"B, I, U, CITE and CODE", "<b>B</b><i>I</i><u>U</u><cite>C</cite><code>K</code>x",
         [](const Rendered& r) {
             EXPECT_EQ(r.style("B"), FontStyle::Bold);
             EXPECT_EQ(r.style("I"), FontStyle::Italic);
             EXPECT_EQ(r.style("U"), FontStyle::Underline);
             EXPECT_EQ(r.style("C"), FontStyle::Italic);
             EXPECT_EQ(r.font("K"), "Courier New");
             EXPECT_EQ(r.size("K"), 11);
             EXPECT_EQ(r.style("x"), FontStyles());
             EXPECT_EQ(r.size("x"), 12);
         }},
    });
}

TEST(Renderer, CharacterReferencesInText) {
    // Named and decimal references are decoded, 8364 being the euro sign and 65 the letter A. A
    // name that is known but has no character here turns into a question mark, whereas an unknown
    // name or a missing semicolon leaves the source text as it stands. The decoded angle brackets
    // must stay text: had they been decoded before the tags were split off, the b would have
    // become a tag.
    const Rendered r("&copy;&euro;&Oslash;&hearts; &#8364;&#65; &bogus; &amp x&lt;b&gt;");
    EXPECT_EQ(r.text(), QString::fromUtf16(u"\u00A9\u20AC\u00D8? \u20ACA &bogus; &amp x<b>"));
}

TEST(Renderer, StyleBlocksApplyInTheBodyOnly) {
    RunCases({
        {"a STYLE block in the body colours later headings",
         "<h3>Before</h3><style>h3 { color: red }</style><h3>Red</h3>",
         [](const Rendered& r) {
             // Rules work from their place in the page onwards; a heading already rendered isn't
             // coloured afterwards.
             EXPECT_FALSE(r.coloured("Before"));
             EXPECT_EQ(r.colour("Red"), QColor(255, 0, 0));
         }},
        {"the same block inside HEAD has no effect",
         "<head><style>h3 { color: red }</style></head><h3>Plain</h3>",
         [](const Rendered& r) { EXPECT_FALSE(r.coloured("Plain")); }},
        {"class and id rules on tags",
         "<style>.warn { color: maroon } #x { font-size: 30px }</style>"
         "<span class=warn id=x>W</span>",
         [](const Rendered& r) {
             // Both rules reach the same tag, the class supplying the colour and the id the size,
             // so a match on one must not end the search for the other.
             EXPECT_EQ(r.colour("W"), QColor(0x80, 0, 0));
             EXPECT_EQ(r.size("W"), 30);
         }},
    });
}

TEST(Renderer, LinkedStyleSheetsAreFoundBesideThePage) {
    test::TempDir dir;
    dir.write("site.css", "h2 { color: blue }");
    TRenderOptions options;
    options.styleSheetFolder = QString::fromStdString(dir.path()) + "/";
    // A linked sheet is honoured inside HEAD, unlike a STYLE block there, and the REL value is
    // matched regardless of case.
    const Rendered r("<head><link rel=\"StyleSheet\" href=\"site.css\"></head><h2>Blue</h2>",
                     options);
    EXPECT_EQ(r.colour("Blue"), QColor(0, 0, 255));
    // With default options no folder is named, so the sheet isn't found and the heading simply
    // stays uncoloured.
    const Rendered without("<link rel=stylesheet href=\"site.css\"><h2>Plain</h2>");
    EXPECT_FALSE(without.coloured("Plain"));
}

TEST(Renderer, HorizontalRulesAreSizedFromTheDisplay) {
    TRenderOptions options;
    // The display counts as 520 - 20 = 500 pixels, and both percentages and the upper limit are
    // taken from that.
    options.clientWidth = 520;
    options.marginWidth = 20;
    // 500 pixels of 10-pixel underscores: 51 for the full width.
    const struct {
        const char* tag;
        int underscores;
    } cases[] = {
        {"<hr>", 31},             // 60 % by default
        {"<hr width=100%>", 51},  //
        {"<hr width=250%>", 51},  // capped at 100 %
        {"<hr width=200px>", 21}, //
        {"<hr width=900>", 51},   // no wider than the display
        {"<hr width=wide>", 1},   // unreadable widths give -1 pixels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const Rendered r(QString("a") + c.tag + "b", options);
        // The rule stands in a paragraph of its own between a and b. Fatal, because the next line
        // reads the second paragraph.
        ASSERT_EQ(r.blocks().size(), 3);
        // The counts follow pixels / 10 + 1 in whole numbers: 60 % is 300 pixels and gives 31, 200
        // pixels give 21, and -1 divides to 0 and leaves a single underscore.
        EXPECT_EQ(r.blocks().at(1), QString(c.underscores, u'_'));
        EXPECT_EQ(r.size("_"), 10);
        EXPECT_EQ(r.size("b"), 12);
    }
    const Rendered centred("<hr align=center>after", options);
    EXPECT_EQ(centred.alignment("_"), Qt::AlignHCenter);
    // The alignment belongs to the rule's own paragraph and must not carry over to the text behind
    // it.
    EXPECT_EQ(centred.alignment("after"), Qt::AlignLeft);
}

TEST(Renderer, TablesAreSetOutAsRowsOfCells) {
    const Rendered r("<table><tr><td>a</td><td>b</td></tr></table>x<td>c");
    // A table becomes plain paragraphs: a line of dashes above and below the row and one paragraph
    // per cell. The TD outside any table adds no break, so x and c run together.
    EXPECT_EQ(r.blocks(), (QStringList{"", "", "---------", "", "a", "b", "---------", "xc"}));
}

TEST(Renderer, WithoutClearingTheTextGoesInAtTheCursor) {
    QTextDocument document;
    TLinkMap links{{"kept", {0, 0, lkAnchor}}};
    QTextCursor cursor(&document);
    cursor.insertText("head tail");
    // Position 5 lies between the blank and the word tail, so the new text has to push tail along
    // without touching what stands before.
    cursor.setPosition(5);
    TRenderOptions options;
    options.clearing = false;
    options.linkMap = &links;
    RenderHTML(cursor, "<b>mid</b> <a name=here></a>", options);
    EXPECT_EQ(document.toPlainText(), "head mid tail");
    ASSERT_EQ(links.size(), 2u);
    // The inserted text has 4 characters, its trailing blank included, so the anchor lands at 5 +
    // 4 = 9. The cursor is left at the same place, ready for further insertion.
    EXPECT_EQ(links[1].rec.Start, 9);
    EXPECT_EQ(cursor.position(), 9);

    // The same options with clearing switched on must empty the caller's link map along with the
    // text, or its entries would point into text that is gone.
    options.clearing = true;
    RenderHTML(cursor, "new", options);
    EXPECT_EQ(document.toPlainText(), "new");
    EXPECT_TRUE(links.empty());
}

TEST(Renderer, InsertingIntoAPageKeepsTheEarlierLinksInPlace) {
    QTextDocument document;
    TLinkMap links;
    TRenderOptions options;
    options.linkMap = &links;
    QTextCursor cursor(&document);
    RenderHTML(cursor, "head <a href=\"#x\">link</a> tail<a name=x></a>", options);
    ASSERT_EQ(links.size(), 2u);
    // Remembered before the second call, which rewrites the entries in place.
    const int linkStart = links[0].rec.Start;

    // A stray closing A in the inserted text leaves the earlier entries' lengths alone, and
    // entries after the insertion point move with their text.
    options.clearing = false;
    cursor.setPosition(2);
    RenderHTML(cursor, "<b>12345</b></a>", options);
    EXPECT_EQ(document.toPlainText(), "he12345ad link tail");
    ASSERT_EQ(links.size(), 2u);
    // Five characters go in at position 2, ahead of the link, so its start moves from 5 to 10
    // while its length stays 4.
    EXPECT_EQ(links[0].rec.Start, linkStart + 5);
    EXPECT_EQ(links[0].rec.Length, 4);
    EXPECT_EQ(document.toPlainText().mid(links[0].rec.Start, 4), "link");
    // The anchor stood at the end of the text and must still do so. The character count includes
    // the final paragraph separator, so the end lies one below it: 19 of 20.
    EXPECT_EQ(links[1].rec.Start, document.characterCount() - 1);
}

// Inputs that once failed the fuzzer, rendered as it renders them: whole, then once more into the
// middle of the result.
TEST(Renderer, FuzzRegressionsRenderConsistently) {
    const QDir dir(QStringLiteral(VD_SOURCE_DIR "/fuzz/regressions/html_renderer"));
    const QStringList files = dir.entryList(QDir::Files);
    // A wrong or missing folder yields an empty list, and without this check the loop would run
    // zero times and the test would pass having tried nothing.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QTextDocument document;
        TLinkMap links;
        TRenderOptions options;
        options.linkMap = &links;
        QTextCursor cursor(&document);
        RenderHTML(cursor, html, options);
        // Keeps the text and entries of the first pass, so the second one has to shift existing
        // links while adding its own.
        options.clearing = false;
        // Even an empty document counts one character, so half the count is a valid position for
        // every input, 0 being the smallest.
        cursor.setPosition(document.characterCount() / 2);
        RenderHTML(cursor, html, options);
        for (const TLinkEntry& e : links) {
            // Checked over the entries of both passes: no shift may push a start below 0 or beyond
            // the document, nor make a length negative.
            EXPECT_GE(e.rec.Start, 0);
            EXPECT_LE(e.rec.Start, document.characterCount());
            EXPECT_GE(e.rec.Length, 0);
        }
    }
}

TEST(Renderer, MalformedInputNeitherCrashesNorHangs) {
    // Gathers end tags without a start, empty or unreadable attributes, broken references, sizes
    // far out of range and deep nesting. The last input is one very long run ending in an open
    // bracket, where repeated rescanning would show up as a hang.
    const QString inputs[] = {
        "</p></ul></ol></font></span></pre></a></h1></blockquote>",
        "<a href=>x</a><a name=>y</a></a></a><img><img src=><hr width=%><font size=+>",
        "<p align=\"center>unclosed quote</p>",
        "<<<>>>&#;&#x;&;&&&;;",
        "<li><li></li><ol></ol></ol><ul><ul></ul></ul></ul>",
        "<font size=+999999999>x</font><font size=-99>y</font><span style=\"font-size:99999px\">z",
        "<style>{{{;;;}}}</style><style></style><style>",
        "<a href=\"#x\"><a href=\"#y\">" + QString("<b>").repeated(500) + "</a>",
        QString(200000, u'x') + "<",
    };
    for (const QString& html : inputs) {
        const Rendered r(html);
        // Any document counts at least one character, so the real test is that the constructor
        // above returns at all.
        EXPECT_GE(r.document.characterCount(), 1);
    }
}

} // namespace
} // namespace vd
