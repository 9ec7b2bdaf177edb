#include "tools/demo/demoTransliterator.h"

#include <gtest/gtest.h>

TEST(DemoTransliterator, FoldsNamesIntoWindows1252) {
    const struct {
        const char16_t* name;
        const char* cp1252;
    } cases[] = {
        {u"Białystok", "Bialystok"}, // ł has no decomposition
        {u"Łódź", "L\xF3"
                  "dz"},             // ó stays, ź loses its accent
        {u"İstanbul", "Istanbul"},   // dotted capital I
        {u"Ürümqi", "\xDCr\xFCmqi"}, // Ü and ü exist in the code page
        {u"Đakovo", "Dakovo"},
        {u"Şanlıurfa", "Sanliurfa"}, // cedilla and dotless i
        {u"Šibenik", "\x8A"
                     "ibenik"},   // Š is byte 0x8A
        {u"Hà Nội", "H\xE0 Noi"}, // two marks on one letter
        {u"São Paulo", "S\xE3o Paulo"},
        {u"Oʻzbekiston", "O'zbekiston"}, // modifier letter turned comma
        {u"Ærøskøbing", "\xC6r\xF8sk\xF8"
                        "bing"},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> folded =
            demoTransliterator::toCp1252(QString::fromUtf16(c.name));
        ASSERT_TRUE(folded.has_value()) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(*folded, QByteArray(c.cp1252)) << QString::fromUtf16(c.name).toStdString();
    }
}

TEST(DemoTransliterator, NamesInOtherScriptsHaveNoForm) {
    for (const char16_t* name : {u"Москва", u"東京", u"Bad\u0001Control", u"Alexandria \U0001F600"})
        EXPECT_FALSE(demoTransliterator::toCp1252(QString::fromUtf16(name)).has_value())
            << QString::fromUtf16(name).toStdString();
}

TEST(DemoTransliterator, HighBytesOfTheCodePage) {
    EXPECT_EQ(demoTransliterator::cp1252Byte(U'€'), char(0x80));
    EXPECT_EQ(demoTransliterator::cp1252Byte(U'Ÿ'), char(0x9F));
    EXPECT_EQ(demoTransliterator::cp1252Byte(U'’'), char(0x92));
    EXPECT_EQ(demoTransliterator::cp1252Byte(U'ÿ'), char(0xFF));
    EXPECT_FALSE(demoTransliterator::cp1252Byte(0x81).has_value()); // unassigned in 1252
    EXPECT_FALSE(demoTransliterator::cp1252Byte(U'Ł').has_value());
}
