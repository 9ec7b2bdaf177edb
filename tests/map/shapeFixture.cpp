/*
 * Builds shape-based map databases for the tests. writeShapefile and writeSymbolIcon put source
 * files into a MapFixture's temporary directory, and shapeLayerBlock and shapeGroupBlock assemble
 * description text. ShapeMap::compile wraps that text in a header and a pyramid block, writes
 * "shapes.rns", runs the engine's compile-time load and save to produce the data file, and records
 * each layer's object count. ShapeMap::load then reads the same description back with the same
 * string pool, so it needs a successful compile first.
 */
#include "shapeFixture.h"

#include "core/gdrPathResolver.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"

#include <QDir>
#include <QImage>

#include <shapefil.h>

#include <vector>

bool writeSymbolIcon(const MapFixture& fixture, QRgb color) {
    // The "icons" subdirectory is made first because QImage::save does not create directories; a
    // failure in either step returns false.
    if (!QDir(fixture.dir()).mkpath(QStringLiteral("icons")))
        return false;
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(color);
    return icon.save(fixture.dir() + QStringLiteral("/icons/sym.png"));
}

bool writeShapefile(const MapFixture& fixture, const QString& name, int shapeType,
                    const std::vector<QByteArray>& columns,
                    const std::vector<ShapeSource>& shapes) {
    // Shapelib takes a local base name and adds its own extensions, so the engine path text is
    // resolved to a local path first.
    const QByteArray base = gdrPathResolver::resolveLocal(fixture.path(name).constData());
    SHPHandle shp = SHPCreate(base.constData(), shapeType);
    DBFHandle dbf = DBFCreate(base.constData());
    if (!shp || !dbf) {
        // If only one of the two handles opened, it is closed before giving up.
        if (shp)
            SHPClose(shp);
        if (dbf)
            DBFClose(dbf);
        return false;
    }
    bool ok = true;
    // Once one field fails to be added, ok stays false and the remaining calls are skipped by
    // short-circuit.
    for (const QByteArray& column : columns)
        ok = ok && DBFAddField(dbf, column.constData(), FTString, 40, 0) >= 0;
    // Shapes are written in order, so shape i is both SHP record i and DBF record i; the loop
    // stops at the first failure.
    for (size_t i = 0; i < shapes.size() && ok; ++i) {
        const ShapeSource& shape = shapes[i];
        std::vector<int> starts;
        std::vector<double> x;
        std::vector<double> y;
        // Parts are flattened into one vertex list, with starts holding each part's first index;
        // rings of 7 and 5 points give starts {0, 7} and 12 vertices.
        for (const ShapeSource::Ring& part : shape.parts) {
            starts.push_back(int(x.size()));
            for (const auto& [lon, lat] : part) {
                x.push_back(lon);
                y.push_back(lat);
            }
        }
        // A null part-type array lets shapelib give every part its default ring type.
        SHPObject* object =
            SHPCreateObject(shapeType, -1, int(starts.size()), starts.data(), nullptr,
                            int(x.size()), x.data(), y.data(), nullptr, nullptr);
        ok = object && SHPWriteObject(shp, -1, object) >= 0;
        // The object is destroyed whether or not the write succeeded.
        SHPDestroyObject(object);
        for (size_t c = 0; c < columns.size() && ok; ++c) {
            // Columns beyond the shape's values get an empty string, so a short values list still
            // fills the whole record.
            const QByteArray value = c < shape.values.size() ? shape.values[c] : QByteArray();
            ok = DBFWriteStringAttribute(dbf, int(i), int(c), value.constData()) != 0;
        }
        // Only the DBF record is marked deleted, after its values are written; the geometry record
        // stays.
        if (ok && shape.deleted)
            ok = DBFMarkRecordDeleted(dbf, int(i), 1) != 0;
    }
    SHPClose(shp);
    DBFClose(dbf);
    return ok;
}

QByteArray shapeLayerBlock(const QByteArray& name, int dataType, int stage,
                           const QByteArray& moreKeys) {
    // moreKeys lands just before the closing brace, so it can add keys or nested blocks such as
    // DrawParas.
    return name + "\n{\nDataType=" + QByteArray::number(dataType) +
           "\nConnectedStageIndex=" + QByteArray::number(stage) + "\nImportFname=" + name +
           ".shp\nVisible=1\nIsCompiled=0\nMinScale=0\nMaxScale=max\n" + moreKeys + "}\n";
}

QByteArray shapeGroupBlock(int index, const QByteArray& name, const QByteArray& layers) {
    return QByteArray::number(index) + "\n{\nName=" + name + "\nVisible=1\nDrawObjects\n{\n" +
           layers + "}\n}\n";
}

bool ShapeMap::compile(const QByteArray& groups, QString* error, const QByteArray& headerKeys) {
    // With m_stages 2, the text has the header, then PYRAMID with NumStages=2 and blocks "0" and
    // "1" (MinScale=0, MaxScale=max), then ScaleZones holding groups.
    QByteArray text = MapFixture::headerBlock("shapes.rti", headerKeys) +
                      "PYRAMID\n{\nNumStages=" + QByteArray::number(m_stages) + "\n";
    for (int i = 0; i < m_stages; ++i)
        text += QByteArray::number(i) + "\n{\nMinScale=0\nMaxScale=max\n}\n";
    text += "}\nScaleZones\n{\n" + groups + "}\n";
    if (!m_fixture.writeFile(QStringLiteral("shapes.rns"), text))
        return false;
    gdrDatabase database;
    if (!database.loadForCompile(descriptionPath().constData(), &m_pool)) {
        if (error)
            *error = QStringLiteral("the description does not load");
        return false;
    }
    // Sources are named relative to the description, as the compile tool finds them.
    for (int32_t g = 0; g < database.groupCount(); ++g) {
        gdrLayerGroup* group = database.groupAt(g);
        for (int32_t i = 0; i < group->layerCount(); ++i) {
            gdrLayer* layer = group->layerAt(i);
            // An import name such as "land.shp" from shapeLayerBlock becomes the fixture's path of
            // that file.
            layer->setImportFileName(
                m_fixture.path(QString::fromLatin1(layer->importFileName().text())).constData());
        }
    }
    const bool saved = database.save(descriptionPath().constData(), true);
    if (!saved && error)
        *error = database.saveError();
    // Counts are gathered even after a failed save, and cleared first so names from an earlier
    // compile cannot linger.
    m_objectCounts.clear();
    for (int32_t g = 0; g < database.groupCount(); ++g) {
        gdrLayerGroup* group = database.groupAt(g);
        for (int32_t i = 0; i < group->layerCount(); ++i)
            m_objectCounts[group->layerAt(i)->name().text()] = group->layerAt(i)->objectCount();
    }
    return saved;
}

bool ShapeMap::load(gdrDatabase& database) {
    return database.load(descriptionPath().constData(), &m_pool);
}
