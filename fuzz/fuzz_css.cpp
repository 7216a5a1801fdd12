// Random style sheets through the parser, every selector applied and queried: no crash, no hang,
// sizes within bounds.
#include "css_processing.h"
#include "html_color.h"
#include "insertion_point.h"
#include "qt_application.h"

#include <QTextCursor>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    vd::TCSS css;
    css.LoadCSSFromString(text);
    // The second load runs on an object that already went through the first one, so loading over
    // existing content is exercised too.
    css.LoadCSSFromString(text);

    QTextDocument document;
    QTextCursor cursor(&document);
    vd::TInsertionPoint ip(cursor);
    QString value;
    // At most 64 selectors are tried, which bounds the work a single input can cause.
    for (int i = 0; i < css.NumElements() && i < 64; ++i) {
        const QString selector = css.Element(i);
        // Drops the first character, so ".note" gives "note"; a selector of one character gives an
        // empty name, which is passed on as well.
        const QString name = selector.mid(1);
        // One insertion point serves all rounds, so the size check below also covers what a
        // sequence of selectors leaves behind.
        css.DoCSS(&ip, name, selector, name);
        css.GetValueFromCSS(name, QStringLiteral("WIDTH"), value, QStringLiteral("CLASS"));
        css.GetValueFromCSS(selector, QStringLiteral("COLOR"), value, {});
        if (ip.size() < 1 || ip.size() > 1638)
            __builtin_trap();
    }
    vd::CSSFontSize(text, 12);
    vd::ParseHTMLColor(text);
    return 0;
}
