#pragma once

#include <QString>

#include <vector>

namespace vd {

enum TLinkKind { lkURL = 0, lkContents = 1, lkAnchor = 2, lkFile = 3, lkImage = 4 };

// Where a link target or anchor sits in the display's text.
struct TLinkRec {
    int Start = 0;  // character position where the entry begins
    int Length = 0; // characters covered; 0 until known
    TLinkKind Kind = lkURL;
};

// One entry of the link map: the target or anchor name with its record.
struct TLinkEntry {
    QString str;
    TLinkRec rec;
};

// The links and anchors of the displayed page, in the order the renderer met them.
using TLinkMap = std::vector<TLinkEntry>;

// The first entry whose string equals s without regard to case, or null.
const TLinkEntry* FindLinkString(const TLinkMap& map, const QString& s);

} // namespace vd
