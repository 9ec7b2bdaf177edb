/*
 * Builds the lake and river shapefiles from the features that were read. convert first gathers
 * every lake's rings into one water set for demoLineClipper. It then writes the 50m lakes, the
 * 110m lakes and the rivers in that order and stops at the first failure, so later files are
 * skipped. Lakes go out as polygon records plus one shore line record per split part. Rivers are
 * split, clipped to the parts outside the water and written one record per piece. m_counts is
 * reset on each convert and each count is filled only when its writer succeeds.
 */
#include "tools/demo/demoWaterConverter.h"

#include "tools/demo/demoLineClipper.h"
#include "tools/demo/demoRingSplitter.h"
#include "tools/demo/demoShapeWriter.h"

#include <QDir>

#include <cmath>
#include <numbers>

namespace {

using Kind = demoPn2Reader::Kind;

// A degree of latitude on the globe of the world step's search entries.
constexpr double kKmPerDegree = 6375.0 * std::numbers::pi / 180;

bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

std::vector<demoPath> demoWaterConverter::lakeRings(const demoPn2Reader::Feature& lake) {
    std::vector<demoPath> rings;
    for (const demoPn2Reader::Part& part : lake.parts) {
        // Line parts have no area; the second argument tells shapeRings whether the part is a
        // shore or an island.
        if (part.kind == Kind::Line)
            continue;
        for (demoPath& ring : demoRingSplitter::shapeRings(part.path, part.kind != Kind::Inner))
            rings.push_back(std::move(ring));
    }
    return rings;
}

double demoWaterConverter::areaKm2(const std::vector<demoPath>& rings) {
    double area = 0;
    for (const demoPath& ring : rings) {
        if (ring.empty())
            continue;
        // East-west degrees shrink with the cosine of latitude, taken at each ring's mean
        // latitude. Example: a clockwise ring enclosing one square degree around latitude 60
        // counts 0.5 square degrees, times 111.27² km², about 6190 km².
        double meanLat = 0;
        for (const demoLonLat& p : ring)
            meanLat += p.lat;
        meanLat /= double(ring.size());
        // Clockwise shores count positive, counter-clockwise islands negative.
        area -= demoSignedArea2(ring) / 2 * std::cos(meanLat * std::numbers::pi / 180);
    }
    // kKmPerDegree is 6375 × π / 180, about 111.27 km.
    return area * kKmPerDegree * kKmPerDegree;
}

bool demoWaterConverter::convert(const std::vector<demoPn2Reader::Feature>& lakes,
                                 const std::vector<demoPn2Reader::Feature>& rivers,
                                 const QString& outDir, QString* error) {
    // Counts from an earlier call would otherwise survive a failed write.
    m_counts = Counts();
    std::vector<demoPath> water;
    for (const demoPn2Reader::Feature& lake : lakes)
        for (demoPath& ring : lakeRings(lake))
            water.push_back(std::move(ring));
    // && short-circuits, so a failed 50m set also stops the 110m set and the rivers. A minimum
    // area of 0 keeps every lake that has rings.
    return writeLakes(lakes, outDir, QStringLiteral("50m"), 0, m_counts.lakes, error) &&
           writeLakes(lakes, outDir, QStringLiteral("110m"), kLargeLakeArea, m_counts.largeLakes,
                      error) &&
           writeRivers(rivers, demoLineClipper(std::move(water)),
                       QDir(outDir).filePath(QStringLiteral("rivers_50m")), error);
}

bool demoWaterConverter::writeLakes(const std::vector<demoPn2Reader::Feature>& lakes,
                                    const QString& outDir, const QString& resolution,
                                    double minArea, int& written, QString* error) {
    const QString base = QDir(outDir).filePath(QStringLiteral("lakes_") + resolution);
    const QString shoresBase = QDir(outDir).filePath(QStringLiteral("lakeshores_") + resolution);
    demoShapeWriter areas;
    demoShapeWriter shores;
    bool ok = areas.open(base, demoShapeWriter::Kind::Polygons) &&
              shores.open(shoresBase, demoShapeWriter::Kind::Lines);
    const int areaId = areas.addIntegerField("ID", 10);
    const int shoreId = shores.addIntegerField("ID", 10);
    ok = ok && areaId >= 0 && shoreId >= 0;
    for (const demoPn2Reader::Feature& lake : lakes) {
        const std::vector<demoPath> rings = lakeRings(lake);
        // After the first failure the loop only skips. Lakes without rings, or smaller than
        // minArea, are left out; a 3000 km² lake is absent from the 110m set.
        if (!ok || rings.empty() || areaKm2(rings) < minArea)
            continue;
        const int record = areas.addPaths(rings);
        ok = record >= 0 && areas.setInteger(record, areaId, int32_t(lake.id));
        // One record per part: a line layer joins all parts of a shape.
        for (const demoPath& ring : rings)
            for (const demoPath& line : demoRingSplitter::splitLine(ring)) {
                // Once ok is false no further shore is added, and the -1 keeps it false.
                const int shore = ok ? shores.addPaths({line}) : -1;
                ok = shore >= 0 && shores.setInteger(shore, shoreId, int32_t(lake.id));
            }
    }
    // A set with no lake records counts as a failure, as does a failed commit of either file.
    if (!ok || areas.recordCount() == 0 || !areas.commit() || !shores.commit())
        return fail(error, QStringLiteral("cannot write %1").arg(base));
    // Taken only on success and returned to the caller through written.
    written = areas.recordCount();
    return true;
}

bool demoWaterConverter::writeRivers(const std::vector<demoPn2Reader::Feature>& rivers,
                                     const demoLineClipper& lakes, const QString& base,
                                     QString* error) {
    demoShapeWriter writer;
    bool ok = writer.open(base, demoShapeWriter::Kind::Lines);
    const int id = writer.addIntegerField("ID", 10);
    ok = ok && id >= 0;
    // One record per part: a line layer joins all parts of a shape. The
    // source runs the rivers on through the lakes along their centre lines,
    // which the lakes' fill would show crossing the water.
    for (const demoPn2Reader::Feature& river : rivers)
        for (const demoPn2Reader::Part& part : river.parts)
            for (const demoPath& line : demoRingSplitter::splitLine(part.path))
                for (const demoPath& dry : lakes.outside(line)) {
                    // Once a write has failed, nothing more is written and the failure is reported
                    // after the loops.
                    if (!ok)
                        break;
                    const int record = writer.addPaths({dry});
                    ok = record >= 0 && writer.setInteger(record, id, int32_t(river.id));
                }
    // As with the lakes, a file without any river piece is a failure.
    if (!ok || writer.recordCount() == 0 || !writer.commit())
        return fail(error, QStringLiteral("cannot write %1").arg(base));
    m_counts.rivers = writer.recordCount();
    return true;
}
