#pragma once

#include "core/gdrColor.h"
#include "map/gdrSampleRuns.h"

#include <array>
#include <cstdint>
#include <memory>

class gdrDescFile;

// One entry of a height-colour card: the colour and the height in metres of
// one 16-bit elevation sample.
struct gdrHeightColorEntry {
    gdrBgra color;
    int32_t height = 0;
};
static_assert(sizeof(gdrHeightColorEntry) == 8);

// Maps every 16-bit elevation sample to a colour and a height. The entry of
// sample s is entry s + 32768. A card also keeps a saved copy of its table
// (the state after the last scheme file was read) to undo recolourings.
//
// Tables are shared copy-on-write: every new card starts on one built-in
// black-to-white table, and saving or restoring shares instead of copying,
// so cards are cheap to construct and embed by value. Reads go straight to
// one contiguous array of 65536 entries.
class gdrHeightColorCard {
public:
    static constexpr int32_t kEntryCount = 65536;
    static constexpr int32_t kSampleOffset = 32768;
    static constexpr double kNoLimit = 1e308;
    using Table = std::array<gdrHeightColorEntry, kEntryCount>;

    gdrHeightColorCard();
    gdrHeightColorCard(const gdrHeightColorCard&) = delete;
    gdrHeightColorCard& operator=(const gdrHeightColorCard&) = delete;
    virtual ~gdrHeightColorCard();

    // --- lookups (one array access each) ---
    const gdrHeightColorEntry* entries() const { return m_table->data(); }
    const gdrHeightColorEntry& entryOf(int16_t sample) const {
        return (*m_table)[size_t(int32_t(sample) + kSampleOffset)];
    }
    int32_t heightAt(int16_t sample) const { return entryOf(sample).height; }
    bool colorAt(int16_t sample, gdrBgra& color) const {
        color = entryOf(sample).color;
        return true;
    }
    // The colour of the lowest entry whose height is exactly height.
    bool colorOfHeight(int32_t height, gdrBgra& color) const;
    // Whether every entry has the same blue, green and red (alpha aside),
    // so that no sample's colour depends on its value; colour receives it.
    bool hasOneColour(gdrBgra& colour) const;
    // The runs of the table's samples; the reference holds until the table
    // changes.
    const gdrSampleRuns& sampleRuns() const;
    // Either output may be null.
    void heightRange(int32_t* minHeight, int32_t* maxHeight) const;
    void updateRange();

    // --- building (entry indices, not samples) ---
    // Linear ramps over the entries min(i0, i1) .. max(i0, i1), clipped to the
    // table; from belongs to the lower index. colorRamp leaves alpha alone.
    void colorRamp(int32_t i0, int32_t i1, gdrBgra from, gdrBgra to);
    void heightRamp(int32_t i0, int32_t i1, int32_t h0, int32_t h1);

    // --- recolouring ---
    // Entries with a <= height < b take the colour (all four bytes).
    void recolorHeights(int32_t a, int32_t b, gdrBgra color);
    // Entries min(i0, i1) up to, not including, max(i0, i1) whose height lies
    // in low .. high take the colour; nothing when an index lies outside the
    // table.
    void recolorRange(int32_t i0, int32_t i1, int32_t low, int32_t high, gdrBgra color);
    void saveTable();
    void restoreTable();
    // Takes the other card's table and height range (not its saved table or
    // threshold).
    void assign(const gdrHeightColorCard& other);

    // The card applies at scales below this denominator (kNoLimit: always).
    double activeBelowScale() const { return m_activeBelowScale; }
    void setActiveBelowScale(double scale) { m_activeBelowScale = scale; }

    // Reads the keys of the block the cursor is on: "ActiveBelowScale",
    // "ColorMapper" and "HeightMapper" ranges; then saves the table. True.
    bool readDescription(gdrDescFile& desc);

private:
    // The table, unshared first when another card or the saved copy uses it.
    Table& writableTable();
    // Another table, or this one about to change.
    void tableChanged() { ++m_tableVersion; }

    std::shared_ptr<Table> m_table;
    std::shared_ptr<Table> m_savedTable; // never written through
    int32_t m_minHeight = -32767;
    int32_t m_maxHeight = 32767;
    double m_activeBelowScale = kNoLimit;
    // hasOneColour's answer for the table version it was found for.
    uint64_t m_tableVersion = 0;
    struct OneColour {
        uint64_t version = UINT64_MAX;
        bool one = false;
        gdrBgra colour;
    };
    mutable OneColour m_oneColour;
    struct Runs {
        uint64_t version = UINT64_MAX;
        std::unique_ptr<const gdrSampleRuns> runs;
    };
    mutable Runs m_runs;
};
