#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class demoMessageCatalog;

// Names of the countries' regions by ISO 3166-2 code ("US-NH"), from the
// iso-codes package's list and its German message catalog (English name to
// German, where they differ).
class demoSubdivisionNames {
public:
    // json: {"3166-2": [{"code": ..., "name": ...}, ...]}. False with a
    // message on malformed text.
    bool load(const QByteArray& json, const demoMessageCatalog& german, QString* error = nullptr);

    // The German name of a country's region by a GeoNames admin code, empty
    // when the list has none. Only letter codes count: the numeric GeoNames
    // codes follow another numbering than the ISO ones of the same digits.
    QString german(const QByteArray& alpha2, const QByteArray& adminCode) const;
    qsizetype size() const { return m_names.size(); }

private:
    QHash<QByteArray, QString> m_names;
};
