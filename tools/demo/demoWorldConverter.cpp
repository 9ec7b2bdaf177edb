#include "tools/demo/demoWorldConverter.h"

#include "tools/demo/demoCountryNames.h"
#include "tools/demo/demoRingSplitter.h"
#include "tools/demo/demoShapeWriter.h"
#include "tools/demo/demoTransliterator.h"

#include <algorithm>

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

QByteArray cp1252(const QString& text, const QString& fallback = QString()) {
    if (const auto bytes = demoTransliterator::toCp1252(text))
        return *bytes;
    return demoTransliterator::toCp1252(fallback).value_or(QByteArray());
}

int widthFor(const std::vector<QByteArray>& texts) {
    qsizetype width = 1;
    for (const QByteArray& text : texts)
        width = std::max(width, text.size());
    return int(std::min<qsizetype>(width, 254));
}

} // namespace

std::vector<demoPath>
demoWorldConverter::polygonRings(const demoTopology& topology,
                                 const std::vector<std::vector<int>>& polygon) {
    std::vector<demoPath> rings;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const bool exterior = i == 0;
        for (demoPath& ring : demoRingSplitter::splitRing(topology.stitch(polygon[i]))) {
            const bool clockwise = demoSignedArea2(ring) < 0;
            if (clockwise != exterior)
                std::reverse(ring.begin(), ring.end());
            rings.push_back(std::move(ring));
        }
    }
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

bool demoWorldConverter::convert(const demoTopology& topology, const QString& outDir,
                                 const QString& suffix, QString* error) {
    m_counts = Counts();
    auto base = [&](const char* name) {
        return QStringLiteral("%1/%2_%3").arg(outDir, QLatin1String(name), suffix);
    };
    return writeCountries(topology, base("countries"), error) &&
           writeLand(topology, base("land"), error) &&
           writeArcs(topology, base("borders"), base("coasts"), error);
}

bool demoWorldConverter::writeCountries(const demoTopology& topology, const QString& base,
                                        QString* error) {
    struct Country {
        int32_t id;
        QByteArray german;
        QByteArray alpha2;
        QByteArray english;
        std::vector<demoPath> rings;
    };
    std::vector<Country> countries;
    for (const demoTopoGeometry& geometry : topology.geometries(QStringLiteral("countries"))) {
        Country country;
        country.id = geometry.id.toInt();
        country.english = cp1252(geometry.name);
        country.german = cp1252(m_names.german(geometry.id, geometry.name), geometry.name);
        country.alpha2 = cp1252(m_names.alpha2ForNumeric(geometry.id));
        for (const auto& polygon : geometry.polygons)
            for (demoPath& ring : polygonRings(topology, polygon))
                country.rings.push_back(std::move(ring));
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
    bool ok = opened && id >= 0 && name >= 0 && alpha2 >= 0 && english >= 0;
    for (const Country& country : countries) {
        const int record = ok ? writer.addPaths(country.rings) : -1;
        ok = record >= 0 && writer.setInteger(record, id, country.id) &&
             writer.setText(record, name, country.german) &&
             writer.setText(record, alpha2, country.alpha2) &&
             writer.setText(record, english, country.english);
    }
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
            if (rings.empty() || !ok)
                continue;
            const int record = writer.addPaths(rings);
            ok = record >= 0 && writer.setInteger(record, id, record + 1);
        }
    if (!ok || writer.recordCount() == 0 || !writer.commit()) {
        setError(error, QStringLiteral("cannot write %1").arg(base));
        return false;
    }
    m_counts.landMasses = writer.recordCount();
    return true;
}

bool demoWorldConverter::writeArcs(const demoTopology& topology, const QString& bordersBase,
                                   const QString& coastsBase, QString* error) {
    const std::vector<int> uses =
        arcUses(topology, topology.geometries(QStringLiteral("countries")));
    demoShapeWriter borders;
    demoShapeWriter coasts;
    bool ok = borders.open(bordersBase, demoShapeWriter::Kind::Lines) &&
              coasts.open(coastsBase, demoShapeWriter::Kind::Lines);
    const int borderId = borders.addIntegerField("ID", 6);
    const int coastId = coasts.addIntegerField("ID", 6);
    ok = ok && borderId >= 0 && coastId >= 0;
    for (int arc = 0; ok && arc < topology.arcCount(); ++arc) {
        if (uses[size_t(arc)] == 0)
            continue;
        const bool shared = uses[size_t(arc)] >= 2;
        demoShapeWriter& writer = shared ? borders : coasts;
        // One record per part: a line layer joins all parts of a shape.
        for (const demoPath& part : demoRingSplitter::splitLine(topology.arc(arc))) {
            const int record = writer.addPaths({part});
            ok = ok && record >= 0 &&
                 writer.setInteger(record, shared ? borderId : coastId, arc + 1);
        }
    }
    if (!ok || !borders.commit() || !coasts.commit()) {
        setError(error, QStringLiteral("cannot write %1").arg(bordersBase));
        return false;
    }
    m_counts.borders = borders.recordCount();
    m_counts.coasts = coasts.recordCount();
    return true;
}
