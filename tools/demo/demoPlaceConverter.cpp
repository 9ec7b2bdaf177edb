/*
 * Turns a stream of city records into places for the demo's place search and label layers. read
 * filters the records and picks a CP1252 name for each, a German one from the message catalog
 * keyed by the place id when there is one. It then sorts by population and tags names shared
 * within a country with their region; addCountries may put country entries before them.
 * writeSearchTable and writeLabelLayers only read the resulting list, so they must follow read; a
 * failing read leaves the list empty.
 */
#include "tools/demo/demoPlaceConverter.h"

#include "tools/demo/demoCityReader.h"
#include "tools/demo/demoCountryNames.h"
#include "tools/demo/demoMessageCatalog.h"
#include "tools/demo/demoShapeWriter.h"
#include "tools/demo/demoSubdivisionNames.h"
#include "tools/demo/demoTransliterator.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

int widthOf(const std::vector<demoPlaceConverter::Place>& places,
            std::initializer_list<QByteArray demoPlaceConverter::Place::*> texts) {
    // Starts at 1 so an empty list still gets a valid field, and is capped at 254 bytes: a
    // 300-byte name gives width 254.
    qsizetype width = 1;
    for (const auto& place : places)
        for (const auto text : texts)
            width = std::max(width, (place.*text).size());
    return int(std::min<qsizetype>(width, 254));
}

} // namespace

bool demoPlaceConverter::isDistrict(const QByteArray& featureCode) {
    return featureCode == "PPLX" || featureCode == "PPLH" || featureCode == "PPLQ" ||
           featureCode == "PPLW";
}

int demoPlaceConverter::classFor(const QByteArray& featureCode, int64_t population) {
    // The capital code wins over population: a capital of 50000 is class 1, a town of 250000 class
    // 3.
    if (featureCode == "PPLC")
        return 1;
    if (population >= 1000000)
        return 2;
    if (population >= 100000)
        return 3;
    if (population >= 10000)
        return 4;
    return 5;
}

QByteArray demoPlaceConverter::layerName(int placeClass) {
    return QByteArrayLiteral("stadt") + QByteArray::number(placeClass);
}

int32_t demoPlaceConverter::zoomFor(int64_t population) {
    // A scale at which the place and its surroundings fill the map.
    if (population >= 5000000)
        return 2000000;
    // Thresholds are checked from the top: 3000000 people fall past 5000000 and get 1200000.
    if (population >= 1000000)
        return 1200000;
    if (population >= 100000)
        return 700000;
    if (population >= 10000)
        return 500000;
    return 400000;
}

bool demoPlaceConverter::read(QByteArrayView pbf, QString* error) {
    m_places.clear();
    m_counts = Counts();
    demoCityReader reader(pbf);
    demoCity city;
    while (reader.next(city)) {
        ++m_counts.read;
        // Districts are counted apart from unusable records and never become places.
        if (isDistrict(city.featureCode)) {
            ++m_counts.districts;
            continue;
        }
        // Positions are in 1e-5 degrees, so 18000000 and 9000000 bound longitude and latitude to
        // 180 and 90 degrees; ids must fit the int32 fields and lie above kMaxCountryId.
        if (!city.hasPosition || city.name.trimmed().isEmpty() || city.id <= kMaxCountryId ||
            city.id > std::numeric_limits<int32_t>::max() || std::abs(city.lon1e5) > 18000000 ||
            std::abs(city.lat1e5) > 9000000) {
            ++m_counts.unusable;
            continue;
        }
        const std::optional<QByteArray> name = demoTransliterator::toCp1252(city.name.trimmed());
        const QByteArray germanUtf8 =
            m_germanNames ? m_germanNames->translate(QByteArray::number(city.id)) : QByteArray();
        const std::optional<QByteArray> german =
            germanUtf8.isEmpty() ? std::nullopt
                                 : demoTransliterator::toCp1252(QString::fromUtf8(germanUtf8));
        // A record is dropped only when neither name transliterates; a German name alone is
        // enough.
        if (!name && !german) {
            ++m_counts.unwritableNames;
            continue;
        }
        const QString countryCode = QString::fromLatin1(city.country);
        const QString germanCountry = m_names.germanForAlpha2(countryCode);
        Place place;
        place.id = int32_t(city.id);
        // The German name is preferred; the original becomes a searchable alias only when both
        // exist and differ.
        place.name = german.value_or(name.value_or(QByteArray()));
        if (german && name && *german != *name) {
            place.alias = *name;
            ++m_counts.germanNames;
        }
        if (m_regions)
            place.region =
                demoTransliterator::toCp1252(m_regions->german(city.country, city.adminCode))
                    .value_or(QByteArray());
        // Falls back to the alpha-2 code when no German country name is known, and to the raw code
        // bytes when the text does not transliterate.
        place.country =
            demoTransliterator::toCp1252(germanCountry.isEmpty() ? countryCode : germanCountry)
                .value_or(city.country);
        place.placeClass = classFor(city.featureCode, city.population);
        place.layer = layerName(place.placeClass);
        // Scales to 1e-7 degrees: 13.40495 degrees, stored as 1340495, becomes 134049500.
        place.lon1e7 = city.lon1e5 * 100;
        place.lat1e7 = city.lat1e5 * 100;
        // Capped so the population fits int32; zoom still uses the uncapped value.
        place.population = int32_t(std::min<int64_t>(city.population, 2000000000));
        place.zoom = zoomFor(city.population);
        m_places.push_back(std::move(place));
    }
    // A malformed record discards every place read so far, not just the rest.
    if (reader.failed()) {
        setError(error,
                 QStringLiteral("malformed place record after %1 records").arg(m_counts.read));
        m_places.clear();
        return false;
    }
    // Larger places first: label placement takes objects in file order.
    std::stable_sort(m_places.begin(), m_places.end(), [](const Place& a, const Place& b) {
        // Ties on population fall back to the id, so the order does not depend on the input order.
        return a.population != b.population ? a.population > b.population : a.id < b.id;
    });
    addRegionsToSharedNames();
    return true;
}

void demoPlaceConverter::addRegionsToSharedNames() {
    QHash<QByteArray, int> uses;
    auto key = [](const Place& place) { return place.name + '\0' + place.country; };
    for (const Place& place : m_places)
        ++uses[key(place)];
    for (Place& place : m_places) {
        // Only names used at least twice in one country and with a known region change; counts are
        // taken before any rewrite, so two places X in L with regions A and B become A (L) and B
        // (L).
        if (place.region.isEmpty() || uses.value(key(place)) < 2)
            continue;
        place.country = place.region + " (" + place.country + ')';
        ++m_counts.regions;
    }
}

void demoPlaceConverter::addCountries(std::vector<Place> countries) {
    std::stable_sort(countries.begin(), countries.end(),
                     [](const Place& a, const Place& b) { return a.population > b.population; });
    // The countries go before all places in descending population, keeping their given order on
    // ties.
    m_places.insert(m_places.begin(), std::make_move_iterator(countries.begin()),
                    std::make_move_iterator(countries.end()));
}

bool demoPlaceConverter::writeSearchTable(const QString& dbfBase, QString* error) const {
    demoShapeWriter writer;
    bool ok = writer.open(dbfBase, demoShapeWriter::Kind::TableOnly);
    // Each text field's width comes from the longest text it will hold; the search name may be a
    // name or an alias.
    const int name =
        writer.addTextField("SUCHNAME", widthOf(m_places, {&Place::name, &Place::alias}));
    const int admin = writer.addTextField("SUCHADMIN", widthOf(m_places, {&Place::country}));
    const int layer = writer.addTextField("ME_LAYER", 7);
    const int lon = writer.addIntegerField("LON", 11);
    const int lat = writer.addIntegerField("LAT", 11);
    const int zoom = writer.addIntegerField("ZOOM", 8);
    const int id = writer.addIntegerField("ID", 10);
    const int display = writer.addTextField("DISP_NAME", widthOf(m_places, {&Place::name}));
    // A negative field index marks a failed field, as does a failed open.
    ok = ok && std::min({name, admin, layer, lon, lat, zoom, id, display}) >= 0;
    auto addRecord = [&](const Place& place, const QByteArray& searchName) {
        const int record = writer.addRecord();
        return writer.setText(record, name, searchName) &&
               writer.setText(record, admin, place.country) &&
               writer.setText(record, layer, place.layer) &&
               writer.setInteger(record, lon, place.lon1e7) &&
               writer.setInteger(record, lat, place.lat1e7) &&
               writer.setInteger(record, zoom, place.zoom) &&
               writer.setInteger(record, id, place.id) &&
               writer.setText(record, display, place.name);
    };
    for (const Place& place : m_places) {
        if (!ok)
            break;
        // A place with an alias yields a second record found by the alias but showing the same
        // DISP_NAME. Once ok is false, no more records are written and commit is skipped.
        ok = addRecord(place, place.name) &&
             (place.alias.isEmpty() || addRecord(place, place.alias));
    }
    if (!ok || !writer.commit()) {
        setError(error, QStringLiteral("cannot write %1.dbf").arg(dbfBase));
        return false;
    }
    return true;
}

bool demoPlaceConverter::writeLabelLayers(const QString& dir, const QString& prefix,
                                          QString* error) const {
    // One point file per class: dir out, prefix orte and class 3 give out/orte_stadt3. A failing
    // class returns at once, leaving earlier classes written.
    for (int placeClass = 1; placeClass <= kClasses; ++placeClass) {
        const QString base =
            QStringLiteral("%1/%2_%3").arg(dir, prefix, QString::fromLatin1(layerName(placeClass)));
        demoShapeWriter writer;
        bool ok = writer.open(base, demoShapeWriter::Kind::Points);
        const int id = writer.addIntegerField("ID", 10);
        // The name width spans all places, not only this class, so every class file has the same
        // field layout.
        const int name = writer.addTextField("DISP_NAME", widthOf(m_places, {&Place::name}));
        const int classField = writer.addIntegerField("KLASSE", 1);
        ok = ok && std::min({id, name, classField}) >= 0;
        for (const Place& place : m_places) {
            if (!ok)
                break;
            if (place.placeClass != placeClass)
                continue;
            // Points are written in the list's order, largest places first, converted back to
            // degrees.
            const int record = writer.addPoint({place.lon1e7 / 1e7, place.lat1e7 / 1e7});
            ok = record >= 0 && writer.setInteger(record, id, place.id) &&
                 writer.setText(record, name, place.name) &&
                 writer.setInteger(record, classField, placeClass);
        }
        if (!ok || !writer.commit()) {
            setError(error, QStringLiteral("cannot write %1").arg(base));
            return false;
        }
    }
    return true;
}
