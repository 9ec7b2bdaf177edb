/*
 * Holds non-owning marker pointers and sorts them by folded label with a stable sort.
 */
#include "app/ozvMarkerFindList.h"

#include "core/gdrCodec.h"
#include "render/gdrMarker.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString ozvMarkerFindList::fold(const QString& text) {
    // Lowering first turns Ä into ä before the replacements; e.g. "Ärger" folds to "arger".
    return text.toLower()
        .replace(u"ä"_s, u"a"_s, Qt::CaseInsensitive)
        .replace(u"ö"_s, u"o"_s, Qt::CaseInsensitive)
        .replace(u"ü"_s, u"u"_s, Qt::CaseInsensitive)
        .replace(u"ß"_s, u"ss"_s, Qt::CaseInsensitive);
}

int ozvMarkerFindList::compareItems(const gdrMarker* a, const gdrMarker* b) {
    // Both labels are converted with gdrCodec::toUnicode and folded, then compared code by code.
    return QString::compare(fold(gdrCodec::toUnicode(a->label.text())),
                            fold(gdrCodec::toUnicode(b->label.text())), Qt::CaseSensitive);
}

void ozvMarkerFindList::sort() {
    std::stable_sort(m_markers.begin(), m_markers.end(),
                     [](const gdrMarker* a, const gdrMarker* b) { return compareItems(a, b) < 0; });
}

gdrMarker* ozvMarkerFindList::at(int32_t index) const {
    // E.g. with three markers, -1 and 3 both give nullptr.
    return index >= 0 && index < count() ? m_markers[size_t(index)] : nullptr;
}
