/*
 * Converts a topology's "countries" and "land" geometries into shapefile sets and builds German
 * search entries for the countries. convert resets the counts and runs writeCountries, writeLand
 * and writeArcs in that order, stopping at the first failure; each step fills its own count only
 * on success. Polygon rings are stitched from arc references by the topology and split by
 * demoRingSplitter. Arcs are sorted into borders or coasts by counting how often country rings
 * reference them (arcUses) and naming their first two distinct country owners (arcOwners). Text
 * values are encoded as cp1252, and each text field is as wide as its longest value.
 */
#include "tools/demo/demoWorldConverter.h"

#include "tools/demo/demoAtlasNames.h"
#include "tools/demo/demoCountryColoring.h"
#include "tools/demo/demoCountryNames.h"
#include "tools/demo/demoRingSplitter.h"
#include "tools/demo/demoShapeWriter.h"
#include "tools/demo/demoTransliterator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The error pointer may be null, so callers can leave it out and just test the returned bool.
void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Returns the encoded text if transliteration succeeds, otherwise the fallback's encoding, and an
// empty array when that fails too.
QByteArray cp1252(const QString& text, const QString& fallback = QString()) {
    if (const auto bytes = demoTransliterator::toCp1252(text))
        return *bytes;
    return demoTransliterator::toCp1252(fallback).value_or(QByteArray());
}

// Field width is the longest byte length, at least 1 so that a column of empty texts still gets a
// valid width, and at most 254: a longest name of 300 bytes gives 254.
int widthFor(const std::vector<QByteArray>& texts) {
    qsizetype width = 1;
    for (const QByteArray& text : texts)
        width = std::max(width, text.size());
    return int(std::min<qsizetype>(width, 254));
}

} // namespace

// The second argument to shapeRings is true only for index 0, the exterior ring. One stitched ring
// may come back as several rings or as none, and all of them are appended in order.
std::vector<demoPath>
demoWorldConverter::polygonRings(const demoTopology& topology,
                                 const std::vector<std::vector<int>>& polygon) {
    std::vector<demoPath> rings;
    for (size_t i = 0; i < polygon.size(); ++i)
        for (demoPath& ring : demoRingSplitter::shapeRings(topology.stitch(polygon[i]), i == 0))
            rings.push_back(std::move(ring));
    return rings;
}

std::vector<int> demoWorldConverter::arcUses(const demoTopology& topology,
                                             const std::vector<demoTopoGeometry>& geometries) {
    std::vector<int> uses(size_t(topology.arcCount()), 0);
    for (const demoTopoGeometry& geometry : geometries)
        for (const auto& polygon : geometry.polygons)
            for (const auto& ring : polygon)
                for (const int ref : ring)
                    ++uses[size_t(ref < 0 ? ~ref : ref)];
    return uses;
}

int32_t demoWorldConverter::zoomForExtent(double metres) {
    // The map shows about 15 cm of paper at 96 dpi; no closer than the
    // villages' scale, no farther than a hemisphere.
    return int32_t(std::clamp(metres / 0.15, 1.5e6, 60e6));
}

std::vector<demoPlaceConverter::Place>
demoWorldConverter::searchEntries(const demoTopology& topology, const demoCountryNames& names) {
    // About 111,265 m per degree on a sphere with a radius of 6375 km.
    constexpr double kMetresPerDegree = 6375000 * std::numbers::pi / 180;
    std::vector<demoPlaceConverter::Place> entries;
    for (const demoTopoGeometry& geometry : topology.geometries(QStringLiteral("countries"))) {
        const int id = geometry.id.toInt();
        const QByteArray german = cp1252(names.german(geometry.id, geometry.name));
        // Skips geometries whose id is not a positive number (QString::toInt gives 0 for
        // non-numeric text), ids above kMaxCountryId, and countries with no encodable German name.
        if (id <= 0 || id > demoPlaceConverter::kMaxCountryId || german.isEmpty())
            continue;
        // The largest ring: exteriors are clockwise, so the most negative area.
        demoPath largest;
        // Starting at 0 means only rings with a negative signed area (clockwise) can win. If no
        // ring qualifies, largest stays empty and the size check below skips the country.
        double largestArea = 0;
        for (const auto& polygon : geometry.polygons)
            for (demoPath& ring : polygonRings(topology, polygon))
                if (const double area = -demoSignedArea2(ring); area > largestArea) {
                    largestArea = area;
                    largest = std::move(ring);
                }
        if (largest.size() < 3)
            continue;
        // The centroid of the ring (its area-weighted centre) and its extent.
        double cx = 0, cy = 0;
        double west = 180, east = -180, south = 90, north = -90;
        for (size_t i = 0; i < largest.size(); ++i) {
            const demoLonLat& a = largest[i];
            // The modulo closes the ring by pairing the last vertex with the first. The extent is
            // taken from the vertices alone.
            const demoLonLat& b = largest[(i + 1) % largest.size()];
            const double cross = a.lon * b.lat - b.lon * a.lat;
            cx += (a.lon + b.lon) * cross;
            cy += (a.lat + b.lat) * cross;
            west = std::min(west, a.lon);
            east = std::max(east, a.lon);
            south = std::min(south, a.lat);
            north = std::max(north, a.lat);
        }
        // The cross sums have the same sign as area2, so the divisions below give positive
        // weights. With the doubled area, 3 × area2 is the usual 6A divisor of the shoelace
        // centroid.
        const double area2 = -largestArea; // the signed area of the clockwise ring
        demoPlaceConverter::Place entry;
        entry.id = id;
        entry.name = german;
        entry.country = QByteArrayLiteral("Staat");
        entry.placeClass = 0;
        entry.layer = QByteArray(demoAtlasNames::kGroupCountries);
        // Degrees are stored as integers times 1e7, so 10.45° becomes 104,500,000.
        entry.lon1e7 = int32_t(std::lround(cx / (3 * area2) * 1e7));
        entry.lat1e7 = int32_t(std::lround(cy / (3 * area2) * 1e7));
        // East-west degrees shrink with the cosine of the middle latitude: 10° of longitude at 60°
        // is 10 × 111,265 × 0.5, about 556,000 m.
        const double width = (east - west) * kMetresPerDegree *
                             std::cos((north + south) / 2 * std::numbers::pi / 180);
        entry.zoom = zoomForExtent(std::max(width, (north - south) * kMetresPerDegree));
        // The area is scaled by 1000 and capped at 2e9 so that it fits in an int32. An area value
        // of 12.5 is stored as 12,500.
        entry.population = int32_t(std::min(largestArea * 1000, 2e9));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::pair<int, int>>
demoWorldConverter::arcOwners(const demoTopology& topology,
                              const std::vector<demoTopoGeometry>& geometries) {
    // {-1, -1} marks an arc that no geometry uses.
    std::vector<std::pair<int, int>> owners(size_t(topology.arcCount()), {-1, -1});
    for (size_t g = 0; g < geometries.size(); ++g)
        for (const auto& polygon : geometries[g].polygons)
            for (const auto& ring : polygon)
                for (const int ref : ring) {
                    auto& [first, second] = owners[size_t(ref < 0 ? ~ref : ref)];
                    const int owner = int(g);
                    // The first geometry to reference the arc is kept. The second slot takes only
                    // a different geometry, so a country that references the arc twice stays the
                    // sole owner, and any third owner is ignored.
                    if (first < 0)
                        first = owner;
                    else if (second < 0 && first != owner)
                        second = owner;
                }
    return owners;
}

bool demoWorldConverter::convert(const demoTopology& topology, const QString& outDir,
                                 const QString& suffix, QString* error) {
    // Reset so that counts from an earlier run do not survive. After a failure, only the steps
    // that succeeded hold counts.
    m_counts = Counts();
    auto base = [&](const char* name) {
        // For example outDir "out" and suffix "50m" give "out/countries_50m".
        return QStringLiteral("%1/%2_%3").arg(outDir, QLatin1String(name), suffix);
    };
    // The && chain stops at the first failing writer, leaving its message in error and skipping
    // the later files.
    return writeCountries(topology, base("countries"), error) &&
           writeLand(topology, base("land"), error) &&
           writeArcs(topology, base("borders"), base("coasts"), error);
}

bool demoWorldConverter::writeCountries(const demoTopology& topology, const QString& base,
                                        QString* error) {
    // Rows are collected before the writer opens because the text field widths depend on every
    // name.
    struct Country {
        int32_t id;
        QByteArray german;
        QByteArray alpha2;
        QByteArray english;
        int32_t color = 0;
        std::vector<demoPath> rings;
    };
    std::vector<Country> countries;
    for (const demoTopoGeometry& geometry : topology.geometries(QStringLiteral("countries"))) {
        Country country;
        country.id = geometry.id.toInt();
        country.english = cp1252(geometry.name);
        // If the German name cannot be encoded, the English name is used instead.
        country.german = cp1252(m_names.german(geometry.id, geometry.name), geometry.name);
        country.alpha2 = cp1252(m_names.alpha2ForNumeric(geometry.id));
        country.color = m_coloring.colorOf(geometry.name);
        for (const auto& polygon : geometry.polygons)
            for (demoPath& ring : polygonRings(topology, polygon))
                country.rings.push_back(std::move(ring));
        // Countries without rings are dropped, so every record written has a shape.
        if (!country.rings.empty())
            countries.push_back(std::move(country));
    }
    if (countries.empty()) {
        setError(error, QStringLiteral("the topology has no countries"));
        return false;
    }
    std::vector<QByteArray> germanNames, englishNames;
    for (const Country& country : countries) {
        germanNames.push_back(country.german);
        englishNames.push_back(country.english);
    }

    demoShapeWriter writer;
    const bool opened = writer.open(base, demoShapeWriter::Kind::Polygons);
    const int id = writer.addIntegerField("ID", 5);
    const int name = writer.addTextField("DISP_NAME", widthFor(germanNames));
    const int alpha2 = writer.addTextField("ISO_A2", 2);
    const int english = writer.addTextField("NAME_EN", widthFor(englishNames));
    const int color = writer.addIntegerField("FARBE", 1);
    // Field indices are negative on failure and are checked together here. The field calls still
    // run even when open failed.
    bool ok = opened && id >= 0 && name >= 0 && alpha2 >= 0 && english >= 0 && color >= 0;
    for (const Country& country : countries) {
        // Once ok is false, no more records are added and ok stays false for the rest of the loop.
        const int record = ok ? writer.addPaths(country.rings) : -1;
        ok = record >= 0 && writer.setInteger(record, id, country.id) &&
             writer.setText(record, name, country.german) &&
             writer.setText(record, alpha2, country.alpha2) &&
             writer.setText(record, english, country.english) &&
             writer.setInteger(record, color, country.color);
    }
    // Commit runs only after every record succeeded.
    if (!ok || !writer.commit()) {
        setError(error, QStringLiteral("cannot write %1").arg(base));
        return false;
    }
    m_counts.countries = int(countries.size());
    return true;
}

bool demoWorldConverter::writeLand(const demoTopology& topology, const QString& base,
                                   QString* error) {
    demoShapeWriter writer;
    bool ok = writer.open(base, demoShapeWriter::Kind::Polygons);
    const int id = writer.addIntegerField("ID", 6);
    ok = ok && id >= 0;
    for (const demoTopoGeometry& geometry : topology.geometries(QStringLiteral("land")))
        for (const auto& polygon : geometry.polygons) {
            const std::vector<demoPath> rings = polygonRings(topology, polygon);
            // Empty polygons are skipped, and after a failure the remaining polygons are skipped
            // too.
            if (rings.empty() || !ok)
                continue;
            const int record = writer.addPaths(rings);
            // The ID is record + 1, so land IDs start at 1 and have no gaps.
            ok = record >= 0 && writer.setInteger(record, id, record + 1);
        }
    // A land file with no records counts as a failure.
    if (!ok || writer.recordCount() == 0 || !writer.commit()) {
        setError(error, QStringLiteral("cannot write %1").arg(base));
        return false;
    }
    m_counts.landMasses = writer.recordCount();
    return true;
}

bool demoWorldConverter::writeArcs(const demoTopology& topology, const QString& bordersBase,
                                   const QString& coastsBase, QString* error) {
    const std::vector<demoTopoGeometry> countries =
        topology.geometries(QStringLiteral("countries"));
    // Uses and owners are counted over country rings only, so arcs that only land references have
    // zero uses and are written nowhere.
    const std::vector<int> uses = arcUses(topology, countries);
    const std::vector<std::pair<int, int>> owners = arcOwners(topology, countries);
    const auto code = [&](int owner) {
        // A missing owner (-1) gives an empty code, so a border with only one distinct owner has
        // an empty LAND2.
        return owner < 0 ? QByteArray()
                         : cp1252(m_names.alpha2ForNumeric(countries[size_t(owner)].id));
    };
    demoShapeWriter borders;
    demoShapeWriter coasts;
    bool ok = borders.open(bordersBase, demoShapeWriter::Kind::Lines) &&
              coasts.open(coastsBase, demoShapeWriter::Kind::Lines);
    const int firstCountry = borders.addTextField("LAND1", 2);
    const int secondCountry = borders.addTextField("LAND2", 2);
    const int coastCountry = coasts.addTextField("LAND", 2);
    ok = ok && firstCountry >= 0 && secondCountry >= 0 && coastCountry >= 0;
    for (int arc = 0; ok && arc < topology.arcCount(); ++arc) {
        if (uses[size_t(arc)] == 0)
            continue;
        // Two references make an arc a border even when both come from one country, in which case
        // its second owner is -1.
        const bool shared = uses[size_t(arc)] >= 2;
        const auto& [first, second] = owners[size_t(arc)];
        // One record per part: a line layer joins all parts of a shape.
        for (const demoPath& part : demoRingSplitter::splitLine(topology.arc(arc))) {
            if (shared) {
                const int record = borders.addPaths({part});
                ok = ok && record >= 0 && borders.setText(record, firstCountry, code(first)) &&
                     borders.setText(record, secondCountry, code(second));
            } else {
                const int record = coasts.addPaths({part});
                ok = ok && record >= 0 && coasts.setText(record, coastCountry, code(first));
            }
        }
    }
    // The coasts file is committed only after the borders commit succeeds.
    if (!ok || !borders.commit() || !coasts.commit()) {
        setError(error, QStringLiteral("cannot write %1").arg(bordersBase));
        return false;
    }
    // These count records, that is line parts, not arcs.
    m_counts.borders = borders.recordCount();
    m_counts.coasts = coasts.recordCount();
    return true;
}
