#pragma once

#include "tools/demo/demoGeometry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <shapefil.h>

#include <cstdint>
#include <vector>

// Writes a shapefile with its dBase table (or a dBase table alone) through
// shapelib. The files are written under temporary names and renamed into
// place by commit(), so an interrupted run never leaves a half-written set.
// Texts are bytes in the table's code page (Windows-1252).
class demoShapeWriter {
public:
    enum class Kind { TableOnly, Points, Lines, Polygons };

    demoShapeWriter() = default;
    demoShapeWriter(const demoShapeWriter&) = delete;
    demoShapeWriter& operator=(const demoShapeWriter&) = delete;
    // Closes and removes the temporary files unless committed.
    ~demoShapeWriter();

    // basePath is the path without extension ("dir/countries").
    bool open(const QString& basePath, Kind kind);
    // Field definitions come before the first record; -1 on failure.
    int addTextField(const char* name, int width);
    int addIntegerField(const char* name, int width);

    // Appends a record with its shape and returns its index, -1 on failure.
    // Lines take one part per path; polygons one ring per path (closed).
    int addRecord();
    int addPoint(const demoLonLat& point);
    int addPaths(const std::vector<demoPath>& paths);

    bool setText(int record, int field, const QByteArray& text);
    bool setInteger(int record, int field, int32_t value);

    // Closes the files and moves them to their final names.
    bool commit();
    int recordCount() const { return m_records; }

private:
    int appendShape(int shapeType, const std::vector<demoPath>& paths);
    void close();
    QStringList temporaryFiles() const;

    Kind m_kind = Kind::TableOnly;
    QString m_base;
    SHPHandle m_shp = nullptr;
    DBFHandle m_dbf = nullptr;
    int m_records = 0;
    bool m_failed = false;
};
