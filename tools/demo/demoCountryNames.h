#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// German country names by ISO 3166-1 code, from the code table and the German
// name list of the i18n-iso-countries package, plus the German names of the
// few Natural Earth areas that have no ISO code.
class demoCountryNames {
public:
    // codes: [[alpha2, alpha3, numeric, ...], ...]; names: {"countries":
    // {alpha2: name or [names]}}. False with a message on malformed text.
    bool load(const QByteArray& codesJson, const QByteArray& germanJson, QString* error = nullptr);

    QString alpha2ForNumeric(const QString& numeric) const { return m_alpha2.value(numeric); }
    QString germanForAlpha2(const QString& alpha2) const { return m_german.value(alpha2); }
    // The German name of a country by its numeric code, else by its English
    // name (areas without a code), else the English name itself.
    QString german(const QString& numeric, const QString& englishName) const;

private:
    QHash<QString, QString> m_alpha2;
    QHash<QString, QString> m_german;
};
