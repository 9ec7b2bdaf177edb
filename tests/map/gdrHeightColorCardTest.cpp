/*
 * Checks the height colour card and the height colour shader. The card is a table of 65536
 * entries, each holding a height and a colour, and it is looked up by signed 16-bit samples
 * shifted by kSampleOffset. The card cases fill the table with colorRamp and heightRamp, recolour
 * parts of it, save and restore it, copy it with assign and read ColorMapper and HeightMapper
 * blocks. After each change they check the derived views hasOneColour, sampleRuns and heightRange.
 * The shader cases compare its 256 x 256 intensity table with the light formula restated in
 * expectedIntensity, then check shading, the height scale guards and a write and read round trip.
 */
#include "map/gdrHeightColorCard.h"
#include "map/gdrHeightColorShader.h"

#include "core/gdrDescFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// The two colours have distinct alpha bytes (7 and 9), so a check can tell whether a call copied
// all four bytes or only the colour channels.
constexpr gdrBgra kRed{0, 0, 200, 7};
constexpr gdrBgra kBlue{180, 0, 0, 9};

// Compares the packed values, so alpha counts as well: colours that differ only in alpha are not
// the same here.
bool sameColor(gdrBgra a, gdrBgra b) {
    return a.value() == b.value();
}

// The arguments follow the struct's own field order, blue first, so bgr(30, 20, 10, 255) means red
// 10, green 20, blue 30.
gdrBgra bgr(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
    return gdrBgra{blue, green, red, alpha};
}

// Entry 0 maps to sample -32768 and entry 65535 maps to sample 32767, given the offset of 32768
// that the next case relies on.
int16_t sampleOf(int32_t entry) {
    return int16_t(entry - gdrHeightColorCard::kSampleOffset);
}

// Indexes the raw table by entry, not by sample, so entry 32768 is the colour of sample 0.
gdrBgra colorOfEntry(const gdrHeightColorCard& card, int32_t entry) {
    return card.entries()[entry].color;
}

// Parses a description text and leaves the cursor on the root.
void parse(gdrDescFile& desc, const char* text) {
    desc.root().parse(QByteArrayView(text));
}

// --- construction and lookups -----------------------------------------------

TEST(gdrHeightColorCard, StartsAsABlackToWhiteRampWithZeroHeights) {
    gdrHeightColorCard card;
    // The default of 1e308 is the same value that a MaxScale-style "max" text reads as further
    // down.
    EXPECT_EQ(card.activeBelowScale(), 1e308);
    int32_t low = 0;
    int32_t high = 0;
    // The reported range is the stored default of -32767 .. 32767, not one derived from the
    // heights, which all start at 0 (checked in the loop below).
    card.heightRange(&low, &high);
    EXPECT_EQ(low, -32767);
    EXPECT_EQ(high, 32767);
    card.heightRange(nullptr, nullptr); // either output may be absent

    const gdrBgra first = colorOfEntry(card, 0);
    const gdrBgra last = colorOfEntry(card, 65535);
    EXPECT_EQ(first.red, 0);
    EXPECT_EQ(first.blue, 0);
    EXPECT_EQ(last.red, 255);
    EXPECT_EQ(last.green, 255);
    EXPECT_EQ(last.blue, 255);
    for (int32_t entry : {0, 1, 257, 32768, 65534, 65535}) {
        const gdrBgra c = colorOfEntry(card, entry);
        // The built-in grey ramp truncates entry * 255 / 65535: entry 257 gives exactly 1, and
        // entry 32768 gives 127.5019, which becomes 127.
        EXPECT_EQ(c.red, uint8_t(double(entry) * 255 / 65535)) << entry;
        EXPECT_TRUE(c.red == c.green && c.green == c.blue) << entry;
        EXPECT_EQ(card.heightAt(sampleOf(entry)), 0) << entry;
    }
}

TEST(gdrHeightColorCard, SampleLookupsAreOffsetBy32768) {
    gdrHeightColorCard card;
    card.heightRamp(0, 65535, -1000, 64535); // entry e gets height e - 1000
    EXPECT_EQ(card.heightAt(-32768), -1000);
    EXPECT_EQ(card.heightAt(32767), 64535);
    // Sample 0 is entry 32768, whose height is 32768 - 1000 = 31768.
    EXPECT_EQ(card.heightAt(0), 32768 - 1000);
    gdrBgra c;
    // colorAt reports success and fills c through its reference argument.
    EXPECT_TRUE(card.colorAt(32767, c));
    EXPECT_TRUE(sameColor(c, colorOfEntry(card, 65535)));
    EXPECT_TRUE(card.colorAt(-32768, c));
    EXPECT_TRUE(sameColor(c, colorOfEntry(card, 0)));
}

TEST(gdrHeightColorCard, ColorOfHeightTakesTheLowestMatchingEntry) {
    gdrHeightColorCard card;
    // Every entry from 100 to 200 gets height 5, so height 5 matches many entries and the lookup
    // must pick entry 100, which holds the ramp's start colour kRed.
    card.heightRamp(100, 200, 5, 5);
    card.colorRamp(100, 200, kRed, kBlue);
    gdrBgra c{1, 2, 3, 4};
    ASSERT_TRUE(card.colorOfHeight(5, c));
    EXPECT_EQ(c.red, kRed.red);
    // No entry holds height 6, so the lookup fails.
    EXPECT_FALSE(card.colorOfHeight(6, c));
    EXPECT_EQ(c.red, kRed.red); // untouched on failure
}

// --- ramps ---------------------------------------------------------------------

TEST(gdrHeightColorCard, ColorRampsRunFromTheLowerIndexAndClipToTheTable) {
    // i0 and i1 are passed exactly as given; first and last are the entries the ramp is expected
    // to write after ordering and clipping.
    struct Case {
        int32_t i0, i1;
        int32_t first, last; // entries written
    };
    const Case cases[] = {
        {100, 50, 50, 100},           // reversed order: from still at the lower index
        {50, 100, 50, 100},           //
        {32768, 32768, 32768, 32768}, // one entry gets the start colour
        {-10, 10, 0, 10},             // clipped below; the slope follows the clipped span
        {65530, 70000, 65530, 65535},
    };
    for (const Case& c : cases) {
        gdrHeightColorCard card;
        // Blue rises by 200 and red falls by 200 while green stays at 100, so one step value
        // checks both moving channels.
        const gdrBgra from = bgr(0, 100, 200, 1);
        const gdrBgra to = bgr(200, 100, 0, 2);
        card.colorRamp(c.i0, c.i1, from, to);
        const int32_t n = c.last - c.first;
        for (int32_t k = 0; k <= n; ++k) {
            const gdrBgra got = colorOfEntry(card, c.first + k);
            // from + k (to - from) / n, truncated
            const double step = n == 0 ? 0 : double(k) * 200 / n;
            EXPECT_EQ(got.blue, uint8_t(step)) << c.i0 << ' ' << c.i1 << ' ' << k;
            EXPECT_EQ(got.red, uint8_t(200 - step)) << c.i0 << ' ' << c.i1 << ' ' << k;
            EXPECT_EQ(got.green, 100);
            // from and to carry alpha 1 and 2, so an alpha of 255 can only come from the built-in
            // table.
            EXPECT_EQ(got.alpha, 255) << "alpha is never written by a ramp";
        }
        // The entry just below the span must still equal a fresh card's entry, which shows the
        // ramp writes nothing before first.
        if (c.first > 0) {
            gdrHeightColorCard fresh;
            EXPECT_TRUE(
                sameColor(colorOfEntry(card, c.first - 1), colorOfEntry(fresh, c.first - 1)));
        }
    }
    // Spans that lie wholly above or below the table write nothing at either end.
    gdrHeightColorCard outside;
    outside.colorRamp(70000, 80000, kRed, kBlue);
    outside.colorRamp(-5, -1, kRed, kBlue);
    gdrHeightColorCard fresh;
    EXPECT_TRUE(sameColor(colorOfEntry(outside, 65535), colorOfEntry(fresh, 65535)));
    EXPECT_TRUE(sameColor(colorOfEntry(outside, 0), colorOfEntry(fresh, 0)));
}

TEST(gdrHeightColorCard, HeightRampsTruncateTowardZeroAndWidenTheRange) {
    gdrHeightColorCard card;
    card.heightRamp(10, 14, -3, 0); // -3, -2.25, -1.5, -0.75, 0
    // The slope is (0 - (-3)) / 4 = 0.75, and truncation toward zero turns -2.25 into -2 and -0.75
    // into 0.
    const int32_t expected[] = {-3, -2, -1, 0, 0};
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(card.entries()[10 + k].height, expected[k]) << k;

    // Heights beyond the default range widen what heightRange reports at once, without a call to
    // updateRange.
    card.heightRamp(0, 1, -50000, 40000);
    int32_t low = 0;
    int32_t high = 0;
    card.heightRange(&low, &high);
    EXPECT_EQ(low, -50000);
    EXPECT_EQ(high, 40000);

    // Extreme heights do not overflow the slope.
    card.heightRamp(65535, 65534, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max());
    // As with colour ramps, reversed indices still put the start height on the lower index 65534.
    // The height span of 2^32 - 1 does not fit in int32.
    EXPECT_EQ(card.entries()[65534].height, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(card.entries()[65535].height, std::numeric_limits<int32_t>::max());
}

// --- recolouring, saved table and sharing --------------------------------------

TEST(gdrHeightColorCard, RecolorRangeStopsBeforeTheUpperIndexAndFiltersHeights) {
    gdrHeightColorCard card;
    // After this ramp every entry's height equals its index.
    card.heightRamp(0, 65535, 0, 65535); // height = entry
    // Only entries 10 .. 19 are touched, because the index 20 is left out even though it is passed
    // first. The lower height bound of 12 then removes entries 10 and 11.
    card.recolorRange(20, 10, 12, 30, kRed);
    for (int32_t entry = 9; entry <= 21; ++entry) {
        const bool recoloured = entry >= 12 && entry < 20;
        EXPECT_EQ(sameColor(colorOfEntry(card, entry), kRed), recoloured) << entry;
    }
    // Unlike a ramp, a recolouring writes the alpha byte too.
    EXPECT_EQ(colorOfEntry(card, 12).alpha, kRed.alpha) << "all four bytes";

    gdrHeightColorCard untouched;
    // Unlike colorRamp, an index span reaching outside the table is not clipped: after both calls
    // entry 0 keeps its built-in colour.
    untouched.recolorRange(-1, 10, -100000, 100000, kRed);
    untouched.recolorRange(0, 65536, -100000, 100000, kRed);
    gdrHeightColorCard fresh;
    EXPECT_TRUE(sameColor(colorOfEntry(untouched, 0), colorOfEntry(fresh, 0)));
}

TEST(gdrHeightColorCard, RecolorHeightsIncludesTheLowerBoundOnly) {
    gdrHeightColorCard card;
    card.heightRamp(0, 65535, 0, 65535);
    // The lower height bound 100 is included and the upper bound 200 is left out.
    card.recolorHeights(100, 200, kBlue);
    EXPECT_FALSE(sameColor(colorOfEntry(card, 99), kBlue));
    EXPECT_TRUE(sameColor(colorOfEntry(card, 100), kBlue));
    EXPECT_TRUE(sameColor(colorOfEntry(card, 199), kBlue));
    EXPECT_FALSE(sameColor(colorOfEntry(card, 200), kBlue));
}

TEST(gdrHeightColorCard, RestoreTableUndoesRecoloringsSinceTheLastSave) {
    gdrHeightColorCard card;
    card.colorRamp(0, 65535, kRed, kRed);
    card.saveTable();
    // All heights are still 0, so the height span -1 .. 1 recolours every entry.
    card.recolorHeights(-1, 1, kBlue);
    EXPECT_TRUE(sameColor(colorOfEntry(card, 500), kBlue));
    card.restoreTable();
    EXPECT_EQ(colorOfEntry(card, 500).red, kRed.red);

    // A card that was never saved restores its built-in table.
    gdrHeightColorCard other;
    // This card never called saveTable, so restoreTable brings back the grey ramp it started with.
    other.recolorHeights(-1, 1, kBlue);
    other.restoreTable();
    gdrHeightColorCard fresh;
    EXPECT_TRUE(sameColor(colorOfEntry(other, 40000), colorOfEntry(fresh, 40000)));
}

TEST(gdrHeightColorCard, CardsNeverSeeEachOthersChanges) {
    gdrHeightColorCard a;
    gdrHeightColorCard b;
    // Default heights are all 0, so only card a turns red, and card b keeps its own table.
    a.recolorHeights(-1, 1, kRed); // both start on the built-in table
    EXPECT_TRUE(sameColor(colorOfEntry(a, 7), kRed));
    EXPECT_FALSE(sameColor(colorOfEntry(b, 7), kRed));

    a.heightRamp(0, 65535, -10, 10);
    // The range is recomputed from heights -10 .. 10, and assign then carries it over to b along
    // with the table.
    a.updateRange();
    b.assign(a);
    EXPECT_EQ(b.heightAt(32767), 10);
    int32_t low = 0;
    b.heightRange(&low, nullptr);
    EXPECT_EQ(low, -10);
    // From here on each card's changes stay its own.
    b.recolorHeights(-100, 100, kBlue);
    EXPECT_TRUE(sameColor(colorOfEntry(a, 7), kRed));
    a.recolorHeights(-100, 100, kRed);
    EXPECT_TRUE(sameColor(colorOfEntry(b, 8), kBlue));

    // assign does not copy the saved table, so b goes back to its built-in heights while a keeps
    // height 10 at sample 32767.
    b.restoreTable(); // b's saved table is still its own built-in one
    EXPECT_EQ(b.heightAt(32767), 0);
    EXPECT_EQ(a.heightAt(32767), 10);
}

// --- reading a card block --------------------------------------------------------

// Whether a sample's colour depends on it follows every change of the
// table: recolourings, restoring, taking another card's table.
TEST(gdrHeightColorCard, OneColourFollowsEveryChangeOfTheTable) {
    const gdrBgra sea{200, 120, 30, 255};
    gdrBgra colour;
    gdrHeightColorCard card;
    // The grey ramp holds many colours.
    EXPECT_FALSE(card.hasOneColour(colour)) << "black to white";
    card.heightRamp(0, 65535, -32768, 32767);
    // The saved table is still the grey ramp, which is what restoreTable returns to at the end.
    card.saveTable();
    // This height span covers every entry, so the whole table takes the sea colour.
    card.recolorHeights(INT32_MIN, INT32_MAX, sea);
    ASSERT_TRUE(card.hasOneColour(colour));
    EXPECT_TRUE(colour.blue == 200 && colour.green == 120 && colour.red == 30);
    // Only entry 0 changes, and only in alpha; hasOneColour compares blue, green and red and
    // ignores alpha.
    card.recolorRange(0, 1, INT32_MIN, INT32_MAX, gdrBgra{200, 120, 30, 0});
    EXPECT_TRUE(card.hasOneColour(colour)) << "alpha is not drawn";
    // Entry 65534 gets green 121, one step off the sea colour.
    card.recolorRange(65534, 65535, INT32_MIN, INT32_MAX, gdrBgra{200, 121, 30, 255});
    EXPECT_FALSE(card.hasOneColour(colour)) << "one entry differs";
    // The answer is recomputed after each change rather than kept from an earlier result.
    card.recolorHeights(INT32_MIN, INT32_MAX, sea);
    EXPECT_TRUE(card.hasOneColour(colour));

    gdrHeightColorCard other;
    // Takes the other card's grey table.
    card.assign(other);
    EXPECT_FALSE(card.hasOneColour(colour));
    // The other card is recoloured after the copy, so this card still holds the grey table.
    other.recolorHeights(INT32_MIN, INT32_MAX, sea);
    EXPECT_FALSE(card.hasOneColour(colour)) << "the other card's change is its own";
    card.assign(other);
    EXPECT_TRUE(card.hasOneColour(colour));
    // restoreTable goes back to this card's own saved grey table, not to the table taken from the
    // other card.
    card.restoreTable();
    EXPECT_FALSE(card.hasOneColour(colour));
}

// A card whose samples run with their heights but for a band of land below
// sea level (samples 7000 .. 7099 at -100 .. -1 m) splits into three runs of
// samples; the runs follow every change of the heights.
TEST(gdrHeightColorCard, SampleRunsSplitWhereHeightsJumpAndFollowTheTable) {
    gdrHeightColorCard card;
    // Heights rise by one per sample, so all samples form one run.
    card.heightRamp(0, 65535, -32768, 32767);
    const gdrSampleRuns& one = card.sampleRuns();
    EXPECT_TRUE(one.isSingle());
    // In a single run, firstOf and lastOf give the table ends for any sample.
    EXPECT_EQ(one.firstOf(-5), INT16_MIN);
    EXPECT_EQ(one.lastOf(5), INT16_MAX);

    // Entries 39768 .. 39867 are samples 7000 .. 7099. They drop to -100 .. -1 while sample 6999
    // has height 6999, which splits the table into three runs.
    card.heightRamp(32768 + 7000, 32768 + 7099, -100, -1);
    const gdrSampleRuns& three = card.sampleRuns();
    EXPECT_FALSE(three.isSingle());
    const struct {
        int16_t sample;
        int16_t first;
        int16_t last;
    } cases[] = {{INT16_MIN, INT16_MIN, 6999}, {0, INT16_MIN, 6999},        {6999, INT16_MIN, 6999},
                 {7000, 7000, 7099},           {7050, 7000, 7099},          {7099, 7000, 7099},
                 {7100, 7100, INT16_MAX},      {INT16_MAX, 7100, INT16_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(three.firstOf(c.sample), c.first);
        EXPECT_EQ(three.lastOf(c.sample), c.last);
    }
    // runOf gives one value per run, so samples in the same run compare equal.
    EXPECT_EQ(three.runOf(0), three.runOf(6999));
    EXPECT_NE(three.runOf(6999), three.runOf(7000));
    EXPECT_NE(three.runOf(7099), three.runOf(7100));
    // Samples 0 and 7100 lie on the same rising line, but the dip between them keeps them in
    // separate runs.
    EXPECT_NE(three.runOf(0), three.runOf(7100)) << "a run holds consecutive samples only";

    gdrHeightColorCard plain;
    plain.heightRamp(0, 65535, -32768, 32767);
    // assign recomputes the runs from the heights it takes.
    card.assign(plain);
    EXPECT_TRUE(card.sampleRuns().isSingle());
}

TEST(gdrHeightColorCard, ActiveBelowScaleReadsMaxInAnyCaseAndZeroWhenAbsent) {
    struct Case {
        const char* text;
        double expected;
    };
    // The text "max" is read in any letter case; text that does not parse as a number, or a
    // missing key, yields 0.
    const Case cases[] = {
        {"ActiveBelowScale=max\n", 1e308}, {"ActiveBelowScale=MAX\n", 1e308},
        {"ActiveBelowScale=Max\n", 1e308}, {"ActiveBelowScale=2000000\n", 2000000},
        {"ActiveBelowScale=abc\n", 0},     {"Other=1\n", 0},
    };
    for (const Case& c : cases) {
        gdrDescFile desc;
        parse(desc, c.text);
        gdrHeightColorCard card;
        // The value is set to 5 first, so the expected 0 shows that the reader overwrote it even
        // when the key is absent.
        card.setActiveBelowScale(5);
        // Reading still succeeds when the key is missing or unreadable.
        EXPECT_TRUE(card.readDescription(desc));
        EXPECT_EQ(card.activeBelowScale(), c.expected) << c.text;
    }
}

TEST(gdrHeightColorCard, RangeValuesPersistFromRangeToRangeAndIntoTheHeightMapper) {
    gdrDescFile desc;
    parse(desc, "ColorMapper\n{\n NumRanges=3\n"
                // range 0: one entry, sample 0 (entry 32768)
                " 0\n {\n  StartIndex=0\n  EndIndex=0\n"
                "  StartColor\n  {\n   R=10\n   G=20\n   B=30\n  }\n"
                "  EndColor\n  {\n   R=40\n  }\n }\n"
                // range 1: no colours, no EndIndex: start colour (10,20,30), one entry
                " 1\n {\n  StartIndex=-100\n }\n"
                // range 2 is missing; range 7 lies beyond NumRanges
                " 7\n {\n  StartIndex=200\n }\n"
                "}\n"
                "HeightMapper\n{\n"
                // no NumRanges: the colour mapper's 3 persist; StartIndex -100 persists
                " 0\n {\n  EndIndex=-98\n  StartHeight=-6\n  EndHeight=-2\n }\n"
                // absent StartIndex and StartHeight keep those of range 0
                " 2\n {\n  EndIndex=-98\n  EndHeight=10\n }\n"
                "}\n");
    gdrHeightColorCard card;
    ASSERT_TRUE(card.readDescription(desc));

    // Range 0 gives only entry 32768 (sample 0) its start colour, and the read colour has alpha
    // 255.
    const gdrBgra start = bgr(30, 20, 10, 255);
    EXPECT_TRUE(sameColor(colorOfEntry(card, 32768), start));
    EXPECT_FALSE(sameColor(colorOfEntry(card, 32769), start));
    gdrHeightColorCard fresh;
    EXPECT_TRUE(sameColor(colorOfEntry(card, 32769), colorOfEntry(fresh, 32769)));
    // Range 1 has no colour blocks of its own, so it reuses range 0's start colour at sample -100.
    EXPECT_TRUE(sameColor(colorOfEntry(card, 32768 - 100), start)) << "colours persist";
    EXPECT_FALSE(sameColor(colorOfEntry(card, 32768 - 99), start))
        << "an absent EndIndex is the range's StartIndex";
    EXPECT_TRUE(sameColor(colorOfEntry(card, 32768 + 200), colorOfEntry(fresh, 32768 + 200)))
        << "a range beyond NumRanges is not read";

    // Height range 0 (-6 .. -2 over samples -100 .. -98), then range 2 (-6 .. 10
    // over the same samples).
    EXPECT_EQ(card.heightAt(-100), -6);
    // Range 2 ramps from -6 to 10 over samples -100 .. -98, a step of 8, which gives -6, 2, 10.
    // The second range overwrites range 0's heights.
    EXPECT_EQ(card.heightAt(-99), 2);
    EXPECT_EQ(card.heightAt(-98), 10);
    // Sample -97 lies outside both height ranges and keeps its height of 0.
    EXPECT_EQ(card.heightAt(-97), 0);

    int32_t low = 0;
    int32_t high = 0;
    card.heightRange(&low, &high);
    // The range is -6 .. 10 rather than the default -32767 .. 32767, so it is recomputed and not
    // merely widened.
    EXPECT_EQ(low, -6) << "the range is recomputed after reading";
    EXPECT_EQ(high, 10);

    // The recolouring covers the read heights; restoring must undo it, which shows that reading
    // ends with a save.
    card.recolorHeights(-10, 20, kBlue);
    card.restoreTable();
    EXPECT_TRUE(sameColor(colorOfEntry(card, 32768), start)) << "the read state is saved";
}

TEST(gdrHeightColorCard, LaterRangesOverwriteEarlierOnesInIndexOrder) {
    gdrDescFile desc;
    // Blocks stand out of order; "05" and a second "0" are no range blocks.
    parse(desc, "ColorMapper\n{\n NumRanges=2\n"
                " 1\n {\n  StartIndex=0\n  EndIndex=10\n  StartColor\n  {\n   R=2\n  }\n"
                "  EndColor\n  {\n   R=2\n  }\n }\n"
                " 0\n {\n  StartIndex=5\n  EndIndex=20\n  StartColor\n  {\n   R=1\n  }\n"
                "  EndColor\n  {\n   R=1\n  }\n }\n"
                " 05\n {\n  StartIndex=0\n  EndIndex=30\n }\n"
                " 0\n {\n  StartIndex=-30\n  EndIndex=30\n }\n"
                "}\n");
    gdrHeightColorCard card;
    card.readDescription(desc);
    // Range 0 (entries 5 .. 20, red 1) is applied first and range 1 (entries 0 .. 10, red 2) then
    // overwrites it, whatever order the blocks appear in.
    EXPECT_EQ(card.entries()[32768 + 5].color.red, 2);
    EXPECT_EQ(card.entries()[32768 + 10].color.red, 2);
    EXPECT_EQ(card.entries()[32768 + 11].color.red, 1);
    EXPECT_EQ(card.entries()[32768 + 20].color.red, 1);
    gdrHeightColorCard fresh;
    // Entries 21 and -1 keep their built-in colours, so neither the "05" block nor the second "0"
    // block was applied.
    EXPECT_TRUE(sameColor(colorOfEntry(card, 32768 + 21), colorOfEntry(fresh, 32768 + 21)));
    EXPECT_TRUE(sameColor(colorOfEntry(card, 32768 - 1), colorOfEntry(fresh, 32768 - 1)));
}

TEST(gdrHeightColorCard, HostileRangeCountsAndIndicesStayCheap) {
    gdrDescFile desc;
    // Block 2147483646 lies below the count and is read. Its reversed extreme indices clip to the
    // whole table. The height mapper's negative count reads no range.
    parse(desc, "ColorMapper\n{\n NumRanges=2147483647\n"
                " 2147483646\n {\n  StartIndex=2147483647\n  EndIndex=-2147483648\n"
                "  StartColor\n  {\n   R=9\n  }\n  EndColor\n  {\n   R=9\n  }\n }\n"
                "}\n"
                "HeightMapper\n{\n NumRanges=-5\n 0\n {\n  StartHeight=100\n }\n}\n");
    gdrHeightColorCard card;
    card.readDescription(desc); // bench_map times it (BM_ReadHostileCardRanges)
    // The range covers the whole table.
    EXPECT_EQ(card.entries()[0].color.red, 9);
    EXPECT_EQ(card.entries()[65535].color.red, 9);
    EXPECT_EQ(card.heightAt(0), 0) << "a negative count reads no range";
}

// --- shader ----------------------------------------------------------------------

double expectedIntensity(double u, double v, int32_t j, int32_t i) {
    // The light direction follows from the angles u and v. This restates the shader's formula so
    // that its table can be checked cell by cell.
    const double lx = std::cos(u) * std::cos(v);
    const double ly = -std::sin(v);
    const double lz = std::cos(v) * std::sin(u);
    // p and q measure the row j and the column i from the centre value 127.
    const double p = 5100.0 * (j - 127);
    const double q = 5100.0 * (i - 127);
    // The dot product of the light with the slope vector, divided by the slope vector's length.
    const double value = (p * lx + q * lz - 65025 * ly) / std::sqrt(p * p + q * q + 4228250625.0);
    // Slopes facing away from the light give negative values, which are clamped to 0.
    return std::clamp(value, 0.0, 1.0);
}

TEST(gdrHeightColorShader, DefaultTableMatchesTheLightFormula) {
    gdrHeightColorShader shader;
    double u = 0;
    double v = 0;
    shader.lightAngles(u, v);
    EXPECT_EQ(u, std::numbers::pi / 4);
    EXPECT_EQ(v, std::numbers::pi / 4);
    EXPECT_EQ(shader.heightAmp(), 1.0);
    EXPECT_EQ(shader.heightScale(), 255.0 / 32768.0);
    // The flat cell at row 128, column 128 sets the brightness that the shade cases below multiply
    // by.
    EXPECT_NEAR(shader.intensityAt(128, 128), 0.7808, 1e-4);
    int32_t zeros = 0;
    for (int32_t j = 0; j < 256; ++j) {
        for (int32_t i = 0; i < 256; ++i) {
            // The table is stored by rows: row j, column i sits at j * 256 + i.
            const double value = shader.table()[j * 256 + i];
            ASSERT_NEAR(value, expectedIntensity(u, v, j, i), 1e-12) << j << ' ' << i;
            zeros += value == 0;
        }
    }
    EXPECT_GT(zeros, 0) << "slopes facing away are clamped to 0";
}

TEST(gdrHeightColorShader, ShadeScalesTheColourAndKeepsAlpha) {
    gdrHeightColorShader shader;
    const double s = shader.intensityAt(128, 128);
    gdrBgra out{1, 2, 3, 77};
    // Equal neighbour heights select the flat cell at 128, 128. The channels are truncated after
    // scaling, and out keeps its own alpha of 77, not the source's 5.
    EXPECT_TRUE(shader.shade(500, 500, 500, bgr(50, 100, 200, 5), out));
    EXPECT_EQ(out.red, uint8_t(200 * s));
    EXPECT_EQ(out.green, uint8_t(100 * s));
    EXPECT_EQ(out.blue, uint8_t(50 * s));
    EXPECT_EQ(out.alpha, 77);

    // The dimming factor multiplies the intensity. With a factor of 5.0, about 0.78 * 5 is clamped
    // to 1, so red stays 200.
    EXPECT_TRUE(shader.shadeDimmed(500, 500, 500, bgr(50, 100, 200, 5), out, 0.5));
    EXPECT_EQ(out.red, uint8_t(200 * (s * 0.5)));
    EXPECT_TRUE(shader.shadeDimmed(500, 500, 500, bgr(50, 100, 200, 5), out, 5.0));
    EXPECT_EQ(out.red, 200) << "the dimmed intensity stays within 0 .. 1";
}

TEST(gdrHeightColorShader, StepIndicesWrapAroundInsteadOfSaturating) {
    gdrHeightColorShader shader;
    // 19280 * 255 / 32768 = 150.04: trunc(278.04) & 0xFF = 22.
    struct Case {
        double right, below;
        int32_t row, column;
    };
    const Case cases[] = {
        {19280, 0, 22, 128},
        {0, 19280, 128, 22},
        {-19280, 0, 234, 128}, // trunc(-22.04) = -22, low byte 234
        {128, -128, 128, 127}, // 0.996 + 128 and -0.996 + 128
    };
    // The difference to the right picks the row and the difference below picks the column, each as
    // trunc(128 + difference * scale) & 0xFF.
    for (const Case& c : cases) {
        gdrBgra out{};
        // A white source makes red equal 255 times the intensity of the chosen cell.
        shader.shade(1000, 1000 + c.right, 1000 + c.below, bgr(255, 255, 255, 0), out);
        EXPECT_EQ(out.red, uint8_t(255 * shader.intensityAt(c.row, c.column)))
            << c.right << ' ' << c.below;
    }
    // Card heights at the ends of int32 index the table without overflow.
    gdrBgra out{};
    // This amplitude is capped at kMaxHeightScale, and the int32 extremes are then used as
    // heights; only the success result is checked.
    shader.setHeightAmp(1e300);
    EXPECT_TRUE(shader.shade(std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max(), 0, bgr(255, 255, 255, 0), out));
}

TEST(gdrHeightColorShader, HeightScaleGuardsItsDivisor) {
    struct Case {
        double amp;
        double scale;
    };
    // The scale is 255 / (32768 / amp); amp 2 gives 255 / 16384. A zero, infinite or NaN amplitude
    // gives 0, and huge amplitudes clamp to kMaxHeightScale with their sign kept.
    const Case cases[] = {
        {2.0, 255.0 / 16384.0},
        {1.0, 255.0 / 32768.0},
        {-1.0, -255.0 / 32768.0},
        {0.0, 0.0},                                     // 32768 / 0 is infinite, 255 / inf is 0
        {std::numeric_limits<double>::infinity(), 0.0}, // the divisor is 0
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {1e300, gdrHeightColorShader::kMaxHeightScale},
        {-1e300, -gdrHeightColorShader::kMaxHeightScale},
    };
    for (const Case& c : cases) {
        gdrHeightColorShader shader;
        shader.setHeightAmp(c.amp);
        EXPECT_EQ(shader.heightScale(), c.scale) << c.amp;
    }
    gdrHeightColorShader shader;
    shader.setHeightAmp(0.0);
    gdrBgra out{};
    // With scale 0, any height difference selects the flat centre cell.
    shader.shade(0, 30000, -30000, bgr(255, 255, 255, 0), out);
    EXPECT_EQ(out.red, uint8_t(255 * shader.intensityAt(128, 128))) << "a zero scale is flat";
}

TEST(gdrHeightColorShader, LightAnglesRebuildTheTableAndClampVAtZero) {
    gdrHeightColorShader shader;
    gdrHeightColorShader other;
    // setLightAngles clamps a negative v to 0 and rebuilds the table with that value.
    shader.setLightAngles(std::numbers::pi / 4, -0.3);
    double u = 0;
    double v = 1;
    shader.lightAngles(u, v);
    EXPECT_EQ(v, 0.0);
    EXPECT_NEAR(shader.intensityAt(10, 200), expectedIntensity(u, 0, 10, 200), 1e-12);
    EXPECT_NEAR(other.intensityAt(10, 200),
                expectedIntensity(std::numbers::pi / 4, std::numbers::pi / 4, 10, 200), 1e-12)
        << "another shader keeps its own table";

    // Each new pair of angles rebuilds the table again.
    shader.setLightAngles(1.0, 0.5);
    EXPECT_NEAR(shader.intensityAt(200, 10), expectedIntensity(1.0, 0.5, 200, 10), 1e-12);
}

TEST(gdrHeightColorShader, DescriptionRoundTripKeepsTheKeysInOrder) {
    gdrHeightColorShader shader;
    shader.setLightAngles(0.25, 1.0);
    shader.setHeightAmp(3.5);
    gdrDescFile out;
    ASSERT_TRUE(shader.writeDescription(out, u"HEIGHTCOLOR_SHADER"_s));
    // Writing the same name twice replaces the block instead of adding a second one.
    ASSERT_TRUE(shader.writeDescription(out, u"HEIGHTCOLOR_SHADER"_s));
    ASSERT_EQ(out.root().childCount(), 1) << "no second block of one name";
    QByteArray text;
    out.root().write(text, 0);
    // The keys come out in this fixed order, and LightAmp is written as 1 even though it was never
    // set.
    EXPECT_EQ(text, QByteArray("HEIGHTCOLOR_SHADER\n{\n  HeightAmp=3.5\n  LightAmp=1\n"
                               "  LightUAngle=0.25\n  LightVAngle=1\n}\n"));

    gdrDescFile in;
    in.root().parse(QByteArrayView(text));
    gdrHeightColorShader back;
    ASSERT_TRUE(back.readDescription(in, u"HEIGHTCOLOR_SHADER"_s));
    // After reading, the cursor is back on the root.
    EXPECT_EQ(in.cursor(), &in.root()) << "the block is left";
    double u = 0;
    double v = 0;
    back.lightAngles(u, v);
    EXPECT_EQ(u, 0.25);
    EXPECT_EQ(v, 1.0);
    // The scale is derived from the HeightAmp value of 3.5 that was read back.
    EXPECT_EQ(back.heightScale(), 255.0 / (32768.0 / 3.5));
    EXPECT_EQ(back.intensityAt(3, 250), shader.intensityAt(3, 250));
}

TEST(gdrHeightColorShader, ReadingKeepsMissingKeysAndTakesVAsRead) {
    gdrHeightColorShader shader;
    gdrDescFile none;
    parse(none, "OTHER\n{\n  HeightAmp=9\n}\n");
    // A missing block reports false and leaves the amplitude at 1.
    EXPECT_FALSE(shader.readDescription(none, u"HEIGHTCOLOR_SHADER"_s));
    EXPECT_EQ(shader.heightAmp(), 1.0);

    gdrDescFile desc;
    // Reading takes a LightVAngle of -0.5 as is, unlike setLightAngles, which clamps it. The
    // missing LightUAngle keeps pi / 4.
    parse(desc, "HEIGHTCOLOR_SHADER\n{\n  LightVAngle=-0.5\n  LightAmp=nan\n}\n");
    ASSERT_TRUE(shader.readDescription(desc, u"HEIGHTCOLOR_SHADER"_s));
    double u = 0;
    double v = 0;
    shader.lightAngles(u, v);
    EXPECT_EQ(u, std::numbers::pi / 4);
    EXPECT_EQ(v, -0.5) << "no clamp when read";
    EXPECT_EQ(shader.heightAmp(), 1.0);
    EXPECT_NEAR(shader.intensityAt(128, 128), expectedIntensity(u, v, 128, 128), 1e-12);

    gdrDescFile hostile;
    // A NaN angle fills the table with NaN, and an infinite amplitude gives scale 0. Shading then
    // yields red 0.
    parse(hostile, "HEIGHTCOLOR_SHADER\n{\n  LightUAngle=nan\n  HeightAmp=inf\n}\n");
    ASSERT_TRUE(shader.readDescription(hostile, u"HEIGHTCOLOR_SHADER"_s));
    EXPECT_EQ(shader.heightScale(), 0.0);
    gdrBgra out{};
    shader.shade(0, 1, 2, bgr(255, 255, 255, 0), out);
    EXPECT_EQ(out.red, 0) << "a table of NaN light reads as dark, never as garbage";
}

} // namespace
