/*
 * Parses a gettext message catalog held in memory into a hash from original to translated bytes.
 * load checks the 20-byte header and takes the byte order from whichever reading of the first word
 * matches the magic number. It then reads the string count and the offsets of the two tables.
 * Every later read goes through Words, which checks bounds, and text cuts each entry at its first
 * NUL. Any entry that lies outside the bytes empties the hash and fails the whole load.
 */
#include "tools/demo/demoMessageCatalog.h"

#include <QtEndian>

#include <optional>

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr qsizetype kHeaderSize = 20;

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

class Words {
public:
    Words(QByteArrayView bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    std::optional<uint32_t> at(uint64_t offset) const {
        // The check subtracts from the size instead of adding 4 to the offset, so a huge offset
        // cannot wrap around and pass.
        if (offset > uint64_t(m_bytes.size()) || uint64_t(m_bytes.size()) - offset < 4)
            return std::nullopt;
        const char* p = m_bytes.data() + offset;
        return m_bigEndian ? qFromBigEndian<uint32_t>(p) : qFromLittleEndian<uint32_t>(p);
    }
    // The text of table entry i (length, offset) up to its first NUL.
    std::optional<QByteArray> text(uint32_t table, uint32_t i) const {
        const uint64_t entry = uint64_t(table) + uint64_t(i) * 8;
        const std::optional<uint32_t> length = at(entry);
        const std::optional<uint32_t> offset = at(entry + 4);
        if (!length || !offset || *offset > uint64_t(m_bytes.size()) ||
            uint64_t(m_bytes.size()) - *offset < *length)
            return std::nullopt;
        const QByteArrayView text = m_bytes.sliced(*offset, *length);
        const qsizetype end = text.indexOf('\0');
        // Cutting at the first NUL keeps only the first of the NUL-separated plural forms.
        return (end < 0 ? text : text.first(end)).toByteArray();
    }

private:
    QByteArrayView m_bytes;
    bool m_bigEndian;
};

} // namespace

bool demoMessageCatalog::load(QByteArrayView bytes, QString* error) {
    m_texts.clear();
    if (bytes.size() < kHeaderSize) {
        setError(error, QStringLiteral("message catalog too short"));
        return false;
    }
    const bool bigEndian = qFromLittleEndian<uint32_t>(bytes.data()) != kMagic;
    if (bigEndian && qFromBigEndian<uint32_t>(bytes.data()) != kMagic) {
        setError(error, QStringLiteral("no message catalog"));
        return false;
    }
    const Words words(bytes, bigEndian);
    // The dereference cannot fail: the header check guarantees 20 bytes, so offsets 8, 12 and 16
    // are in range.
    const uint32_t count = *words.at(8);
    const uint32_t originals = *words.at(12);
    const uint32_t translations = *words.at(16);
    // Every entry takes 8 bytes in each table: a count beyond that is a lie.
    if (count > uint64_t(bytes.size()) / 16) {
        setError(error, QStringLiteral("message catalog counts more texts than it holds"));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<QByteArray> original = words.text(originals, i);
        const std::optional<QByteArray> translation = words.text(translations, i);
        if (!original || !translation) {
            m_texts.clear();
            setError(error, QStringLiteral("message catalog entry %1 lies outside it").arg(i));
            return false;
        }
        // Skips the empty original (the catalog header) and untranslated entries, for which
        // translate then returns empty.
        if (!original->isEmpty() && !translation->isEmpty())
            m_texts.insert(*original, *translation);
    }
    return true;
}
