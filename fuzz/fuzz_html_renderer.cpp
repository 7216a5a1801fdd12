// Random help pages through the renderer: it must neither crash nor hang, and every link-map
// entry must lie inside the document.
#include "html_renderer.h"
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
    const QString html =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument document;
    vd::TLinkMap links;
    vd::TRenderOptions options;
    options.linkMap = &links;
    options.clientWidth = 500;
    options.clientHeight = 400;
    options.marginWidth = 40;
    QTextCursor cursor(&document);
    vd::RenderHTML(cursor, html, options);

    // Once more, inserted in the middle of what is there.
    options.clearing = false;
    cursor.setPosition(document.characterCount() / 2);
    vd::RenderHTML(cursor, html, options);

    for (const vd::TLinkEntry& e : links)
        if (e.rec.Start < 0 || e.rec.Start > document.characterCount() || e.rec.Length < 0)
            __builtin_trap();
    return 0;
}
