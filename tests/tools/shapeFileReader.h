// A written shapefile opened for reading back in tests.
#pragma once

#include <QFile>
#include <QString>
#include <vector>

#include <shapefil.h>

// Holds a shapefile's shape and attribute handles from one base path; copying is deleted so two
// readers never close the same handles.
struct ShapeFileReader {
    explicit ShapeFileReader(const QString& base)
        : shp(SHPOpen(QFile::encodeName(base).constData(), "rb")),
          dbf(DBFOpen(QFile::encodeName(base).constData(), "rb")) {}
    // Either handle may be null if its file failed to open, so each is closed only when it is set.
    ~ShapeFileReader() {
        if (shp)
            SHPClose(shp);
        if (dbf)
            DBFClose(dbf);
    }
    ShapeFileReader(const ShapeFileReader&) = delete;
    ShapeFileReader& operator=(const ShapeFileReader&) = delete;

    // Returns -1 when the attribute file failed to open, so ids() then gives an empty vector.
    int count() const { return dbf ? DBFGetRecordCount(dbf) : -1; }
    // The first field of every record.
    std::vector<int> ids() const {
        std::vector<int> ids;
        for (int i = 0; i < count(); ++i)
            ids.push_back(DBFReadIntegerAttribute(dbf, i, 0));
        return ids;
    }

    SHPHandle shp;
    DBFHandle dbf;
};
