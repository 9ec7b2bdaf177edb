#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

// One place of the test search data set; texts in Windows-1252.
struct SearchTestPlace {
    const char* name;
    const char* admin;
    const char* layer;
    int32_t longitude; // ten-millionths of a degree
    int32_t latitude;
    int32_t zoom;
    const char* id;
};

// The search data set "orte" of an installation tree, written with the
// engine below "<base>/search/": a record table compiled from a dBase table
// (SUCHNAME, SUCHADMIN, ME_LAYER and ID as pooled texts, LON, LAT and ZOOM
// as 32-bit numbers), the index files "orte_name.idx" (by SUCHNAME, then
// SUCHADMIN) and "orte_id.idx" (by ID). Its texts are added to the string
// pool "search/atlas.pool", which is created when missing.
namespace searchTestSet {

// Names that exercise the collation, hits for the similarity search, a
// place without administrative unit, a negative zoom (a zoom factor).
const std::vector<SearchTestPlace>& places();
bool write(const QString& base,
           const std::vector<SearchTestPlace>& places = searchTestSet::places());

// The interface images of the search panel in "<base>/gui/": the control's
// background, the GO and sort buttons and the list icon of "stadt1".
bool writeImages(const QString& base);
inline const QColor kStadt1IconColor{255, 0, 0};

// "appdef.txt" after its string pool block: code page Windows-1252, the
// start view "ozvtopo.rns" searching "orte", the view "relief2.rns"
// without a search data set, and the search data set with both indexes.
extern const QByteArray kAppDef;

} // namespace searchTestSet
