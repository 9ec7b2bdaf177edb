/*
 * Checks gdrColor, which holds red, green, blue and alpha as floats. It covers conversion to and
 * from bytes and the packed 32-, 16- and 24-bit pixel forms, per-channel arithmetic and luminance,
 * the decimal text form, the map-file payload, and the bridge to QColor and gdrBgra. The last
 * fixture installs a scripted gdrDialogProvider so edit() can run without a real dialog. That
 * provider records the colour it was shown and returns a preset answer, and it is uninstalled
 * after each test.
 */
#include "core/gdrColor.h"
#include "core/gdrCodec.h"
#include "core/gdrDialogProvider.h"
#include "core/gdrMapFile.h"
#include "core/gdrString.h"

#include <QColor>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

void expectChannels(const gdrColor& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.red(), r);
    EXPECT_FLOAT_EQ(c.green(), g);
    EXPECT_FLOAT_EQ(c.blue(), b);
    EXPECT_FLOAT_EQ(c.alpha(), a);
}

TEST(gdrColor, EveryByteSurvivesTheFloatChannels) {
    // Every byte value is put in all four channels at once; a packed value of v * 0x01010101 has v
    // in each byte, e.g. 0x80 gives 0x80808080.
    for (int v = 0; v < 256; ++v) {
        const auto b = uint8_t(v);
        const gdrColor c = gdrColor::fromBytes(b, b, b, b);
        // ASSERT stops at the first failing byte instead of reporting up to 256 failures.
        ASSERT_EQ(c.toArgb(), uint32_t(v) * 0x01010101u) << v;
        uint8_t bgra[4];
        c.toBgra(bgra);
        gdrColor back;
        // Going through BGRA bytes and back must give the same packed value, so toBgra and
        // fromBgra agree on the channel order.
        back.fromBgra(bgra);
        ASSERT_EQ(back.toArgb(), c.toArgb()) << v;
    }
}

TEST(gdrColor, TheEightConstantsHaveTheirBytes) {
    // Expected packed values, in the order constants() returns them.
    const uint32_t expected[] = {0xFF000020u, 0xFFD2D2FFu, 0xFFD2D2FFu, 0xFF000000u,
                                 0xFF000000u, 0xFFD2D2D2u, 0xFF000040u, 0xFFFF0000u};
    const auto& constants = gdrColor::constants();
    // The size is checked first, so the loop cannot index past either array.
    ASSERT_EQ(constants.size(), std::size(expected));
    for (size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(constants[i].toArgb(), expected[i]) << i;
        uint8_t bgra[4];
        constants[i].toBgra(bgra);
        // Index 3 of the BGRA bytes is alpha.
        EXPECT_EQ(bgra[3], 255) << i << ": opaque";
    }
}

TEST(gdrColor, PacksIntoEveryPixelFormat) {
    // Green 128 loses low bits in the 5- and 6-bit fields, so each 16-bit format shows its own
    // truncation.
    const gdrColor c = gdrColor::fromBytes(255, 128, 0, 255);
    EXPECT_EQ(c.toArgb(), 0xFFFF8000u);
    uint32_t argb = 0;
    c.getArgb(&argb);
    EXPECT_EQ(argb, 0xFFFF8000u);
    // Packs as 5-6-5: red 255 >> 3 = 31 in bits 11-15 (0xF800), green 128 >> 2 = 32 in bits 5-10
    // (0x0400), blue 0, giving 0xFC00.
    EXPECT_EQ(c.rgb565(), 0xFC00);
    uint16_t v = 0;
    c.toRgb565(&v);
    EXPECT_EQ(v, 0xFC00);
    c.toRgb555(&v);
    // Packs as 5-5-5: red 31 << 10 = 0x7C00, green 128 >> 3 = 16, shifted left by 5 to 0x0200,
    // giving 0x7E00 with bit 15 clear.
    EXPECT_EQ(v, 0x7E00);
    uint8_t bytes[4] = {};
    // toRgb24 writes three bytes in blue, green, red order; the fourth byte keeps its zero and is
    // not compared.
    c.toRgb24(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{0x00, 0x80, 0xFF}));
    c.toBgra(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4),
              (std::vector<uint8_t>{0x00, 0x80, 0xFF, 0xFF}));
}

TEST(gdrColor, UnpacksSixteenBitFormatsWithOpaqueAlpha) {
    struct Case {
        bool is565;
        uint16_t value;
        float r, g, b;
    };
    // A field at its maximum gives 1, and a field of 1 gives 1/31 or 1/63 depending on its width.
    const Case cases[] = {
        {true, 0xFFFF, 1, 1, 1},
        {true, 0x07E0, 0, 1, 0},
        {true, 0x0821, 1.0f / 31, 1.0f / 63, 1.0f / 31},
        {false, 0x7FFF, 1, 1, 1},
        {false, 0x8000, 0, 0, 0}, // bit 15 is not part of 5-5-5
        {false, 0x03E0, 0, 1, 0},
        {false, 0x0421, 1.0f / 31, 1.0f / 31, 1.0f / 31},
    };
    for (const Case& c : cases) {
        // The colour starts at half grey with quarter alpha, so the check shows that unpacking
        // overwrites every channel and sets alpha to 1.
        gdrColor color = gdrColor::fromDoubles(0.5, 0.5, 0.5, 0.25);
        if (c.is565)
            color.fromRgb565(c.value);
        else
            color.fromRgb555(c.value);
        SCOPED_TRACE(c.value);
        expectChannels(color, c.r, c.g, c.b, 1);
    }
    gdrColor c;
    const uint8_t bgr[3] = {10, 20, 30};
    c.fromRgb24(bgr);
    // fromRgb24 reads blue, green, red: bytes 10, 20, 30 become red 0x1E, green 0x14 and blue
    // 0x0A, and alpha ends at 255.
    EXPECT_EQ(c.toArgb(), 0xFF1E140Au);
}

// Channels outside 0 to 1 pack as x * 255 truncated, modulo 256.
TEST(gdrColor, OutOfRangeChannelsWrapWhenPacked) {
    struct Case {
        float red;
        uint32_t redByte;
    };
    const Case cases[] = {
        {1.5f, 126},  // trunc(382.5) = 382
        {-0.75f, 65}, // trunc(-191.25) = -191
        {2.0f, 254},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {1e30f, 0},
    };
    for (const Case& c : cases) {
        // fromDoubles keeps the value unclamped and only packing wraps it, e.g. 1.5 * 255 = 382.5,
        // truncated to 382, minus 256 gives 126; NaN, infinity and 1e30 give 0.
        const gdrColor color = gdrColor::fromDoubles(c.red, 0, 0, 1);
        // Only red varies; green and blue are 0, and alpha 1 packs to 0xFF.
        EXPECT_EQ(color.toArgb(), 0xFF000000u | c.redByte << 16) << c.red;
    }
    gdrColor scaled = gdrColor::fromDoubles(0.75, 0.5, 0.25, 1);
    // scale multiplies all four channels, alpha included, as the alpha of 2 below shows.
    scaled.scale(2);
    expectChannels(scaled, 1.5f, 1, 0.5f, 2);
    EXPECT_EQ((scaled.toArgb() >> 16) & 0xFF, 126u);
}

TEST(gdrColor, ArithmeticTouchesAlphaButLuminanceIgnoresIt) {
    gdrColor a = gdrColor::fromDoubles(0.2, 0.4, 0.6, 1.0);
    // average takes the mean of each channel, alpha too: (1.0 + 0.0) / 2 = 0.5.
    a.average(gdrColor::fromDoubles(0.4, 0.0, 1.0, 0.0));
    expectChannels(a, 0.3f, 0.2f, 0.8f, 0.5f);
    // multiply works per channel: 0.3 * 0.5 = 0.15, and alpha 0.5 * 0.5 = 0.25.
    a.multiply(gdrColor::fromDoubles(0.5, 0.5, 0.5, 0.5));
    expectChannels(a, 0.15f, 0.1f, 0.4f, 0.25f);

    const gdrColor white = gdrColor::fromDoubles(1, 1, 1, 1);
    EXPECT_DOUBLE_EQ(white.luminance(), 1.0);
    // The expected values match sqrt((r*r + g*g + b*b) / 3): 1 for white and sqrt(1/3) for pure
    // red.
    EXPECT_NEAR(gdrColor::fromDoubles(1, 0, 0, 1).luminance(), std::sqrt(1.0 / 3), 1e-7);
    const gdrColor seeThrough = gdrColor::fromDoubles(1, 1, 1, 0);
    // Alpha plays no part in the comparison, so opaque and fully transparent white compare equal.
    EXPECT_EQ(white.compareLuminance(seeThrough), 0);
    EXPECT_EQ(white.compareLuminance(gdrColor::fromDoubles(1, 1, 0.9, 1)), 1);
    // A default-constructed colour compares darker than white.
    EXPECT_EQ(gdrColor().compareLuminance(white), -1);
}

TEST(gdrColor, TextFormIsTheUnsignedArgbValue) {
    gdrString text;
    gdrColor::fromBytes(255, 255, 255, 255).toText(text);
    // The text is the packed ARGB value as an unsigned decimal: 0xFFFFFFFF is 4294967295.
    EXPECT_STREQ(text.text(), "4294967295");
    gdrColor::fromBytes(0, 0, 0, 0).textForm(text);
    EXPECT_STREQ(text.text(), "0");

    gdrColor c;
    // 4278190335 is 0xFF0000FF, so alpha and blue are full.
    c.fromText(gdrString("4278190335"));
    expectChannels(c, 0, 0, 1, 1);
    c.setFromText(gdrString("-1")); // low 32 bits of the parsed value
    EXPECT_EQ(c.toArgb(), 0xFFFFFFFFu);
    // 2164269056 is 0x81002000.
    c.fromText(gdrString("2164269056"));
    EXPECT_EQ(c.toArgb(), 0x81002000u);
    EXPECT_FALSE(c.isAssigned());
}

TEST(gdrColor, ToolkitColoursKeepRedGreenAndBlue) {
    QColor q;
    // toQColor drops alpha: the result equals the opaque QColor(10, 20, 30), not one with alpha
    // 40.
    gdrColor::fromBytes(10, 20, 30, 40).toQColor(q);
    EXPECT_EQ(q, QColor(10, 20, 30));
    gdrBgra bgra;
    // setValue takes a packed ARGB value: 0x40102030 gives alpha 0x40 and blue 0x30.
    bgra.setValue(0x40102030u);
    EXPECT_EQ(bgra.blue, 0x30);
    EXPECT_EQ(bgra.alpha, 0x40);
    // setRgb changes only red, green and blue; alpha 0x40 stays.
    bgra.setRgb(1, 2, 3);
    EXPECT_EQ(bgra.value(), 0x40010203u);
    bgra.toQColor(q);
    EXPECT_EQ(q, QColor(1, 2, 3));
}

TEST(gdrColor, PayloadIsFourFloatsRedFirst) {
    QTemporaryDir dir;
    // gdrMapFile takes a byte path, so the Qt path is converted with the engine codec.
    const QByteArray path = gdrCodec::fromUnicode(dir.filePath(QStringLiteral("colors.map")));
    {
        // The inner scope destroys the writing gdrMapFile before the same file is opened for
        // reading.
        gdrMapFile file;
        ASSERT_TRUE(file.create(path.constData(), 1, false));
        ASSERT_TRUE(gdrColor::fromDoubles(0.1, 0.2, 0.3, 0.4).writeNamed(file, "full"));
        // A second section holds only three floats, for the short-payload case below.
        ASSERT_TRUE(file.createKeyedSection("short", 1, 1));
        for (float channel : {0.5f, 0.5f, 0.5f})
            ASSERT_TRUE(file.writeFloat(channel));
        ASSERT_TRUE(file.closeSection());
        ASSERT_TRUE(file.close());
    }
    gdrMapFile file;
    ASSERT_TRUE(file.open(path.constData()));
    // The raw first float of the section shows the channel order on disk.
    ASSERT_GE(file.findKeyedSection("full"), 0);
    float first = 0;
    ASSERT_EQ(file.readFloat(&first), 4);
    EXPECT_FLOAT_EQ(first, 0.1f) << "red comes first";
    // The section is closed before readNamed looks it up again by name.
    ASSERT_TRUE(file.closeSection());

    gdrColor c;
    ASSERT_TRUE(c.readNamed(file, "full"));
    expectChannels(c, 0.1f, 0.2f, 0.3f, 0.4f);

    // A payload that ends early leaves the colour as it was.
    ASSERT_GE(file.findKeyedSection("short"), 0);
    EXPECT_FALSE(c.readPayload(file));
    expectChannels(c, 0.1f, 0.2f, 0.3f, 0.4f);
}

// A scripted colour dialog: records the initial colour, answers as told.
class ScriptedDialogs : public gdrDialogProvider {
public:
    // These tests never use the file dialogs, which return nothing.
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> existingDirectory(const QString&, const QString&) override {
        return std::nullopt;
    }
    // An empty answer acts like a cancelled dialog.
    std::optional<uint32_t> color(uint32_t initial) override {
        shown = initial;
        return answer;
    }

    std::optional<uint32_t> answer;
    std::optional<uint32_t> shown;
};

class ColorDialog : public ::testing::Test {
protected:
    // The provider is installed globally; TearDown removes it so that this fixture's member is not
    // used after the fixture is gone.
    void SetUp() override { gdrDialogProvider::install(&m_dialogs); }
    void TearDown() override { gdrDialogProvider::install(nullptr); }

    ScriptedDialogs m_dialogs;
};

TEST_F(ColorDialog, AcceptedColourReplacesRedGreenBlueOnly) {
    gdrColor c = gdrColor::fromBytes(10, 20, 30, 64);
    // The answer has a zero alpha byte, so the result can show that alpha comes from the colour
    // and not from the dialog.
    m_dialogs.answer = 0x00C08040u;
    EXPECT_TRUE(c.edit());
    ASSERT_TRUE(m_dialogs.shown.has_value());
    // The dialog is shown the current colour 10, 20, 30 as 0x0A141E; only the low 24 bits are
    // compared.
    EXPECT_EQ(*m_dialogs.shown & 0x00FFFFFFu, 0x000A141Eu);
    // Alpha 64 (0x40) is kept, while red, green and blue come from the answer.
    EXPECT_EQ(c.toArgb(), 0x40C08040u);
}

TEST_F(ColorDialog, CancelledOrMissingDialogChangesNothing) {
    gdrColor c = gdrColor::fromBytes(10, 20, 30, 64);
    // With no answer set, edit still returns true and the colour is unchanged.
    EXPECT_TRUE(c.edit());
    EXPECT_TRUE(m_dialogs.shown.has_value());
    EXPECT_EQ(c.toArgb(), 0x400A141Eu);
    gdrDialogProvider::install(nullptr);
    // With no provider installed, edit also returns true and changes nothing.
    EXPECT_TRUE(c.edit());
    EXPECT_EQ(c.toArgb(), 0x400A141Eu);
}

} // namespace
