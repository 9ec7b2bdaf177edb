#pragma once

#include <QString>

class gdrDescFile;

// The names of the fields that the search panel and the host link read from
// the record tables of the search data sets. Process-wide: the definition
// file sets them once at start-up.
struct ozvFieldNames {
    QString id = QStringLiteral("ID");
    QString dispName = QStringLiteral("DISP_NAME");
    QString searchName = QStringLiteral("SUCHNAME");
    QString searchAdmin = QStringLiteral("SUCHADMIN");
    QString searchLayer = QStringLiteral("ME_LAYER");
    QString searchLon = QStringLiteral("LON");
    QString searchLat = QStringLiteral("LAT");
    QString searchZoom = QStringLiteral("ZOOM");

    // Overrides each name whose key ("fieldname_ID" ...) the description's
    // current block holds; the others stay.
    void read(const gdrDescFile& desc);

    static ozvFieldNames& current();
};
