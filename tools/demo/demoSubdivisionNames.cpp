/*
 * Builds a lookup from ISO 3166-2 region codes to German names out of a JSON code list, passing
 * each English name through a message catalog. Lookups accept only letter-coded admin codes and
 * join them, upper-cased, to the country code.
 */
#include "tools/demo/demoSubdivisionNames.h"

#include "tools/demo/demoMessageCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

bool demoSubdivisionNames::load(const QByteArray& json, const demoMessageCatalog& german,
                                QString* error) {
    // Cleared first, so a failed or empty load leaves no names from an earlier one.
    m_names.clear();
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonValue list = document.object().value(QStringLiteral("3166-2"));
    if (!list.isArray()) {
        if (error)
            *error = QStringLiteral("no ISO 3166-2 list");
        return false;
    }
    for (const QJsonValue& entry : list.toArray()) {
        const QByteArray code = entry[QStringLiteral("code")].toString().toUtf8();
        const QByteArray english = entry[QStringLiteral("name")].toString().toUtf8();
        if (code.isEmpty() || english.isEmpty())
            continue;
        const QByteArray translated = german.translate(english);
        // An empty translation keeps the English name; a repeated code replaces the earlier entry.
        m_names.insert(code, QString::fromUtf8(translated.isEmpty() ? english : translated));
    }
    return true;
}

QString demoSubdivisionNames::german(const QByteArray& alpha2, const QByteArray& adminCode) const {
    const bool letters =
        !adminCode.isEmpty() && std::all_of(adminCode.begin(), adminCode.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
    // Example: "US" with "nh" looks up "US-NH"; "07" yields an empty string.
    return letters ? m_names.value(alpha2 + '-' + adminCode.toUpper()) : QString();
}
