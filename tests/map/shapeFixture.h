#pragma once

#include "core/gdrStringPool.h"
#include "mapFixture.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <map>
#include <utility>
#include <vector>

class gdrDatabase;

// A shape written with shapelib: its parts in degrees (longitude, latitude)
// and its attribute record (one text per column).
struct ShapeSource {
    using Ring = std::vector<std::pair<double, double>>;
    std::vector<Ring> parts;
    std::vector<QByteArray> values;
    bool deleted = false; // the attribute record is marked deleted
};

// Writes "<name>.shp", "<name>.shx" and "<name>.dbf" (text columns of 40
// bytes) into the fixture's directory through shapelib.
bool writeShapefile(const MapFixture& fixture, const QString& name, int shapeType,
                    const std::vector<QByteArray>& columns, const std::vector<ShapeSource>& shapes);

// Writes "icons/sym.png", a 16 x 16 symbol of one colour, into the
// fixture's directory.
bool writeSymbolIcon(const MapFixture& fixture, QRgb color);

// A layer block for "DrawObjects" naming "<name>.shp", not compiled yet.
QByteArray shapeLayerBlock(const QByteArray& name, int dataType, int stage,
                           const QByteArray& moreKeys = {});
// A group block for "ScaleZones" (its index, its name and its layer blocks).
QByteArray shapeGroupBlock(int index, const QByteArray& name, const QByteArray& layers);

// A map database "shapes.rns" of stageCount stages (every stage drawn at
// every scale) whose groups name shapefiles of the fixture's directory:
// compile() builds its data file through the engine's own authoring road
// (loadForCompile, then save with the data file), load() reads the result.
class ShapeMap {
public:
    ShapeMap(MapFixture& fixture, int stageCount) : m_fixture(fixture), m_stages(stageCount) {}

    // False, with the reason in error, when the description cannot be
    // loaded or the save fails.
    bool compile(const QByteArray& groups, QString* error = nullptr,
                 const QByteArray& headerKeys = {});
    bool load(gdrDatabase& database);
    QByteArray descriptionPath() const { return m_fixture.path(QStringLiteral("shapes.rns")); }
    gdrStringPoolFile& pool() { return m_pool; }
    // The object counts of the layers as the last compile left them (a
    // loaded description does not carry them).
    int objectCount(const QByteArray& layer) const {
        const auto found = m_objectCounts.find(layer);
        return found == m_objectCounts.end() ? -1 : found->second;
    }

private:
    MapFixture& m_fixture;
    int m_stages;
    gdrStringPoolFile m_pool;
    std::map<QByteArray, int> m_objectCounts;
};
