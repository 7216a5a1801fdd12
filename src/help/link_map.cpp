/*
 * Searches the link map linearly; the returned pointer goes stale once the vector reallocates.
 */
#include "link_map.h"

namespace vd {

const TLinkEntry* FindLinkString(const TLinkMap& map, const QString& s) {
    for (const TLinkEntry& e : map)
        if (e.str.compare(s, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

} // namespace vd
