#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

// The translations of a GNU gettext message catalog (".mo"): a header with
// a magic number (either byte order), the count of strings and the offsets
// of two tables of (length, offset) pairs, originals and translations.
// Plural forms keep their first text; the catalog header (the empty
// original) is left out.
class demoMessageCatalog {
public:
    // False with a message (catalog empty) for bytes that are no catalog or
    // point outside themselves.
    bool load(QByteArrayView bytes, QString* error = nullptr);

    // The translation of an original text, empty when there is none.
    QByteArray translate(const QByteArray& original) const { return m_texts.value(original); }
    qsizetype size() const { return m_texts.size(); }

private:
    QHash<QByteArray, QByteArray> m_texts;
};
