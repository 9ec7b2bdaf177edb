/*
 * Checks that demoMessageCatalog loads catalogs built in memory by catalog() in either byte order,
 * and that it refuses damaged ones, keeps no entries from them and reports why. It also checks
 * that demoSubdivisionNames finds ISO 3166-2 subdivision names by country and letter code, and
 * takes a German name from a loaded catalog where the catalog has one.
 */
#include "tools/demo/demoMessageCatalog.h"
#include "tools/demo/demoSubdivisionNames.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <utility>
#include <vector>

namespace {

using Texts = std::vector<std::pair<QByteArray, QByteArray>>;

// A catalog as msgfmt writes it: header, the two tables, then the texts
// each ending in NUL.
QByteArray catalog(const Texts& texts, bool bigEndian = false) {
    QByteArray bytes;
    // Every header and table word goes through this lambda in the chosen byte order, which is how
    // one builder covers both cases of the first test.
    auto word = [&](uint32_t value) {
        char buffer[4];
        if (bigEndian)
            qToBigEndian(value, buffer);
        else
            qToLittleEndian(value, buffer);
        bytes.append(buffer, 4);
    };
    const uint32_t count = uint32_t(texts.size());
    const uint32_t originals = 28;
    // Each table entry is two words, length then offset. With the three kPlaces texts, the
    // originals table spans bytes 28 to 52, the translations table spans 52 to 76, and the first
    // text starts at byte 76.
    const uint32_t translations = originals + 8 * count;
    uint32_t offset = translations + 8 * count;
    // The first word is the magic that the loader checks, which the "another magic" case replaces.
    // The header words after the two table offsets stay zero.
    word(0x950412de);
    word(0);
    word(count);
    word(originals);
    word(translations);
    word(0);
    word(0);
    QByteArray strings;
    // All original entries are written before any translation entry, in the same order, so entry i
    // of one table pairs with entry i of the other. Lengths leave out the NUL, and each offset is
    // the end of the tables plus the texts already queued.
    for (const bool original : {true, false}) {
        for (const auto& [from, to] : texts) {
            const QByteArray& text = original ? from : to;
            word(uint32_t(text.size()));
            word(offset + uint32_t(strings.size()));
            strings += text + '\0';
        }
    }
    return bytes + strings;
}

// The entry with the empty original carries the catalog header, which the loader must not count as
// a translation.
const Texts kPlaces = {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                       {"2867714", "M\xC3\xBCnchen"},
                       {"3169070", "Rom"}};

} // namespace

TEST(DemoMessageCatalog, ReadsTranslationsInEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        demoMessageCatalog names;
        ASSERT_TRUE(names.load(catalog(kPlaces, bigEndian)));
        EXPECT_EQ(names.size(), 2) << "the header is no translation";
        EXPECT_EQ(names.translate("2867714"), QByteArray("M\xC3\xBCnchen"));
        EXPECT_EQ(names.translate("3169070"), QByteArray("Rom"));
        EXPECT_TRUE(names.translate("2950159").isEmpty());
    }
}

TEST(DemoMessageCatalog, RejectsBytesThatAreNoCatalog) {
    const QByteArray good = catalog(kPlaces);
    auto withWord = [&](int at, uint32_t value) {
        QByteArray bytes = good;
        qToLittleEndian(value, bytes.data() + at);
        return bytes;
    };
    // Each case damages one word of a valid catalog. Offset 8 holds the count and 12 the
    // originals-table offset. 28 + 8 is the length word of the second original and 28 + 8 + 4 is
    // its offset word. The 0xFFFFFFFF length would wrap when added to its offset, and dropping
    // three bytes cuts the last text.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"short header", good.first(19)},
        {"another magic", withWord(0, 0x12345678)},
        {"more texts than bytes", withWord(8, 0x10000000)},
        {"table beyond the end", withWord(12, uint32_t(good.size()) - 4)},
        {"text beyond the end", withWord(28 + 8 + 4, uint32_t(good.size()))},
        {"text longer than the rest", withWord(28 + 8, 0xFFFFFFFF)},
        {"cut texts", good.first(good.size() - 3)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        demoMessageCatalog names;
        QString error;
        EXPECT_FALSE(names.load(bytes, &error));
        EXPECT_FALSE(error.isEmpty());
        // A failed load keeps nothing, even though the tables were partly readable.
        EXPECT_EQ(names.size(), 0);
    }
}

TEST(DemoSubdivisionNames, NamesRegionsByLetterCodesInGerman) {
    // FR-11 carries a number rather than letters as its code, and only the BE-BRU name has a
    // German entry in the catalog below.
    const QByteArray list = R"({"3166-2": [
        {"code": "US-NH", "name": "New Hampshire", "type": "State"},
        {"code": "US-NY", "name": "New York", "type": "State"},
        {"code": "CH-GR", "name": "Graubünden", "type": "Canton"},
        {"code": "FR-11", "name": "Aude", "type": "Metropolitan department"},
        {"code": "BE-BRU", "name": "Brussels Capital Region", "type": "Region"}]})";
    demoMessageCatalog german;
    ASSERT_TRUE(
        german.load(catalog({{"Brussels Capital Region", "Region Br\xC3\xBCssel-Hauptstadt"}})));
    demoSubdivisionNames regions;
    ASSERT_TRUE(regions.load(list, german));
    EXPECT_EQ(regions.german("US", "NH"), QStringLiteral("New Hampshire"));
    // A lower-case code finds the same entry as the upper-case one.
    EXPECT_EQ(regions.german("US", "ny"), QStringLiteral("New York"));
    EXPECT_EQ(regions.german("CH", "GR"), QStringLiteral("Graubünden"));
    EXPECT_EQ(regions.german("BE", "BRU"), QStringLiteral("Region Brüssel-Hauptstadt"));
    EXPECT_TRUE(regions.german("FR", "11").isEmpty()) << "GeoNames numbers are no ISO codes";
    EXPECT_TRUE(regions.german("US", "ZZ").isEmpty());
    EXPECT_TRUE(regions.german("US", "").isEmpty());
    // A JSON array, rather than an object holding the 3166-2 list, is refused.
    EXPECT_FALSE(regions.load("[1, 2]", german));
}
