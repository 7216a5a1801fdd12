#pragma once

#include "link_map.h"

#include <QColor>
#include <QString>

#include <functional>

class QTextCursor;

namespace vd {

// What one conversion needs besides the HTML text.
struct TRenderOptions {
    // Empty the document and the link map first; otherwise the text goes in at the cursor.
    bool clearing = true;
    QColor linkColour = QColor(0, 0, 255);
    // Folder of the HTML file (with trailing separator) for LINK style sheets; empty otherwise.
    QString styleSheetFolder;
    // Where links and anchors are recorded; nothing is recorded when null.
    TLinkMap* linkMap = nullptr;
    // The display's client area and its left plus right text margin, in pixels: percentages of
    // images and the length of horizontal rules are taken from them.
    int clientWidth = 600;
    int clientHeight = 400;
    int marginWidth = 0;
    // Width of one underscore in the display's font; 0 measures it in the document's default font.
    int underscoreWidth = 0;
    // Called at every link, so that a long conversion lets the window repaint.
    std::function<void()> processEvents;
};

// Inputs longer than this many characters are rendered only up to this length.
inline constexpr qsizetype kMaxHTMLLength = 16 * 1024 * 1024;

// Renders a help page into the cursor's document in one forward pass: tags switch the attributes
// of the insertion point on and off, text runs are inserted at the cursor, links and anchors go
// into the link map. A tolerant subset of HTML with STYLE blocks and LINK style sheets; malformed
// input never stops it except an unterminated tag, which ends the page there. The cursor ends
// after the inserted text.
void RenderHTML(QTextCursor& cursor, const QString& html, const TRenderOptions& options);

} // namespace vd
