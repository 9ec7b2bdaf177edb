/*
 * Loads the ISO code table and the German name list into two lookups: numeric code to alpha-2, and
 * alpha-2 to one German name. german() resolves a country through both lookups, then through the
 * fixed table of areas without a code, and finally falls back to the English name. A successful
 * load() is needed for the first route.
 */
#include "tools/demo/demoCountryNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Of several names the shortest plain one: the list holds the official form
// first ("Vereinigte Staaten von Amerika") and the common ones after it.
QString commonName(const QJsonValue& value) {
    if (!value.isArray())
        return value.toString();
    QString best;
    for (const QJsonValue& entry : value.toArray()) {
        const QString name = entry.toString();
        // Names under five characters and comma forms are passed over. Of ["Vereinigte Staaten von
        // Amerika", "Vereinigte Staaten", "USA"] this keeps "Vereinigte Staaten"; among names of
        // equal length, the first stays.
        if (name.size() < 5 || name.contains(QLatin1Char(',')))
            continue;
        if (best.isEmpty() || name.size() < best.size())
            best = name;
    }
    // When every entry was passed over, the first entry is used.
    return best.isEmpty() ? value.toArray().at(0).toString() : best;
}

struct AreaName {
    const char* english;
    const char16_t* german;
};

// Matched by exact English name, and only after the code lookup found nothing.
constexpr AreaName kAreasWithoutCode[] = {
    {"Akrotiri", u"Akrotiri"},
    {"Baikonur", u"Baikonur"},
    {"Bajo Nuevo Bank", u"Bajo Nuevo"},
    {"Clipperton I.", u"Clipperton-Insel"},
    {"Coral Sea Is.", u"Korallenmeerinseln"},
    {"Cyprus U.N. Buffer Zone", u"UN-Pufferzone auf Zypern"},
    {"Dhekelia", u"Dhekelia"},
    {"Indian Ocean Ter.", u"Australische Territorien im Indischen Ozean"},
    {"Kosovo", u"Kosovo"},
    {"N. Cyprus", u"Nordzypern"},
    {"Scarborough Reef", u"Scarborough-Riff"},
    {"Serranilla Bank", u"Serranilla-Bank"},
    {"Siachen Glacier", u"Siachen-Gletscher"},
    {"Somaliland", u"Somaliland"},
    {"Spratly Is.", u"Spratly-Inseln"},
    {"USNB Guantanamo Bay", u"Guantanamo-Bucht"},
};

} // namespace

bool demoCountryNames::load(const QByteArray& codesJson, const QByteArray& germanJson,
                            QString* error) {
    // Cleared first, so a failed load keeps no names from an earlier one.
    m_alpha2.clear();
    m_german.clear();
    const QJsonDocument codes = QJsonDocument::fromJson(codesJson);
    const QJsonDocument german = QJsonDocument::fromJson(germanJson);
    // Text that does not parse gives a null document, which is neither an array nor an object.
    if (!codes.isArray() || !german.isObject()) {
        setError(error, QStringLiteral("malformed country code or name list"));
        return false;
    }
    for (const QJsonValue& row : codes.array()) {
        const QJsonArray fields = row.toArray();
        // Rows with fewer than three fields are skipped. A numeric code listed twice keeps its
        // last row.
        if (fields.size() >= 3)
            m_alpha2.insert(fields.at(2).toString(), fields.at(0).toString());
    }
    const QJsonObject names = german.object().value(QLatin1String("countries")).toObject();
    for (auto it = names.begin(); it != names.end(); ++it)
        m_german.insert(it.key(), commonName(it.value()));
    // A missing "countries" object leaves m_german empty and fails here.
    if (m_alpha2.isEmpty() || m_german.isEmpty()) {
        setError(error, QStringLiteral("empty country code or name list"));
        return false;
    }
    return true;
}

QString demoCountryNames::german(const QString& numeric, const QString& englishName) const {
    // A code with no alpha-2 or no German name gives an empty name and falls through to the table.
    const QString name = germanForAlpha2(alpha2ForNumeric(numeric));
    if (!name.isEmpty())
        return name;
    for (const AreaName& area : kAreasWithoutCode)
        if (englishName == QLatin1String(area.english))
            return QString::fromUtf16(area.german);
    return englishName;
}
