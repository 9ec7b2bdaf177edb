/*
 * Keeps a fixed table of height and colour entries, shared copy-on-write between cards and a
 * black-to-white default, and fills it from a description's colour and height ramps. Each mutator
 * goes through writableTable, which calls tableChanged and copies the table when another holder
 * shares it. The one-colour result and the sample runs are cached against m_tableVersion and
 * rebuilt on demand. saveTable and restoreTable keep a second shared pointer as a snapshot.
 * saveTable rescans the height range, while heightRamp only widens it.
 */
#include "map/gdrHeightColorCard.h"

#include "core/gdrDescFile.h"
#include "map/gdrDescKeys.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Table = gdrHeightColorCard::Table;

// The entries a ramp covers: first .. first + n, both included.
struct RampSpan {
    int32_t first;
    int32_t n;
};

// Orders the two indices, clips them to the table and gives first plus a step count. For example,
// (10, 3) gives first 3 and n 7, while (-1, -1) or two indices both past the end give nothing.
std::optional<RampSpan> rampSpan(int32_t i0, int32_t i1) {
    const int32_t first = std::max(std::min(i0, i1), 0);
    const int32_t last = std::min(std::max(i0, i1), gdrHeightColorCard::kEntryCount - 1);
    if (last < first)
        return std::nullopt;
    return RampSpan{first, last - first};
}

// Value k of n steps from a to b; exact at both ends (the product is exact in a
// double, so only the division rounds).
double rampValue(double a, int64_t delta, int32_t k, int32_t n) {
    // With n 0 the single entry takes a. Callers compute delta in 64 bits, so h1 - h0 cannot
    // overflow.
    return n == 0 ? a : a + double(k) * double(delta) / double(n);
}

void rampColors(Table& table, const RampSpan& span, gdrBgra from, gdrBgra to) {
    for (int32_t k = 0; k <= span.n; ++k) {
        gdrBgra& color = table[size_t(span.first + k)].color;
        // The result is truncated: 0 to 255 over n 2 gives 0, 127, 255. Alpha is left as it was.
        color.blue = uint8_t(rampValue(from.blue, int64_t(to.blue) - from.blue, k, span.n));
        color.green = uint8_t(rampValue(from.green, int64_t(to.green) - from.green, k, span.n));
        color.red = uint8_t(rampValue(from.red, int64_t(to.red) - from.red, k, span.n));
    }
}

const std::shared_ptr<Table>& defaultTable() {
    // Built once on first use and shared by every new card.
    static const std::shared_ptr<Table> table = [] {
        auto built = std::make_shared<Table>();
        for (gdrHeightColorEntry& entry : *built)
            entry.color.alpha = 255;
        rampColors(*built, RampSpan{0, gdrHeightColorCard::kEntryCount - 1}, gdrBgra{0, 0, 0, 255},
                   gdrBgra{255, 255, 255, 255});
        return built;
    }();
    return table;
}

// A sample value of a description as an entry index. Values far outside the
// table are pulled in to just outside it, which clips ramps the same way.
int32_t entryIndexOfSample(int32_t sample) {
    // Adds kSampleOffset and clamps to -1 .. kEntryCount, one step outside the table on each side.
    // rampSpan then clips those ends, and -1 to -1 stays empty.
    return int32_t(std::clamp<int64_t>(int64_t(sample) + gdrHeightColorCard::kSampleOffset, -1,
                                       gdrHeightColorCard::kEntryCount));
}

// The values of a mapper's ranges. A key missing from a range keeps the
// value of the range before, also across the colour and the height mapper.
struct RangeValues {
    int32_t count = 0;
    int32_t startIndex = 0;
    int32_t endIndex = 0;
    gdrBgra startColor{255, 255, 255, 255};
    gdrBgra endColor{255, 255, 255, 255};
    int32_t startHeight = 0;
    int32_t endHeight = 0;

    void readIndices(const gdrDescFile& desc) {
        desc.readInt(u"StartIndex"_s, startIndex);
        // EndIndex defaults to this range's StartIndex, so a range with only StartIndex covers one
        // entry.
        endIndex = startIndex;
        desc.readInt(u"EndIndex"_s, endIndex);
    }
};

// Enters the mapper block and each of its range blocks "0" .. NumRanges - 1 in
// index order (the first block of each name) and calls readRange inside it.
// Only blocks that exist are visited, so a huge NumRanges costs nothing.
template <typename ReadRange>
void forEachRange(gdrDescFile& desc, const QString& mapperName, RangeValues& values,
                  ReadRange readRange) {
    if (!desc.enterBlock(mapperName))
        return;
    desc.readInt(u"NumRanges"_s, values.count);
    std::vector<int32_t> indices;
    const gdrDescNode* mapper = desc.cursor();
    for (int32_t c = 0; c < mapper->childCount(); ++c) {
        const QString& name = mapper->childAt(c)->name();
        bool ok = false;
        const int32_t index = name.toInt(&ok);
        // Only the plain decimal form of an index below NumRanges counts, so "01" and "+1" are
        // skipped and a count of 0 or less visits nothing.
        if (ok && index >= 0 && index < values.count && name == QString::number(index))
            indices.push_back(index);
    }
    // Ranges are applied in index order, each once, so a later range overwrites overlapping
    // entries of an earlier one.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const int32_t index : indices) {
        desc.enterBlock(QString::number(index));
        readRange();
        desc.leaveBlock();
    }
    desc.leaveBlock();
}

} // namespace

// Starts on the shared default table, with the snapshot pointing at the same table.
gdrHeightColorCard::gdrHeightColorCard() : m_table(defaultTable()), m_savedTable(m_table) {}

gdrHeightColorCard::~gdrHeightColorCard() = default;

gdrHeightColorCard::Table& gdrHeightColorCard::writableTable() {
    tableChanged();
    // Copies only while the snapshot, another card or the default holder still shares the table,
    // so a new card's first write always copies. A sole owner is written in place.
    if (m_table.use_count() > 1)
        m_table = std::make_shared<Table>(*m_table);
    return *m_table;
}

bool gdrHeightColorCard::hasOneColour(gdrBgra& colour) const {
    // Recomputed only after the version moves. Only RGB is compared, so entries differing only in
    // alpha still count as one colour.
    if (m_oneColour.version != m_tableVersion) {
        const auto rgb = [](const gdrHeightColorEntry& entry) {
            return uint32_t(entry.color.blue) | uint32_t(entry.color.green) << 8 |
                   uint32_t(entry.color.red) << 16;
        };
        const uint32_t first = rgb(m_table->front());
        m_oneColour.one = std::all_of(m_table->begin(), m_table->end(),
                                      [&](const auto& entry) { return rgb(entry) == first; });
        m_oneColour.colour = m_table->front().color;
        m_oneColour.version = m_tableVersion;
    }
    colour = m_oneColour.colour;
    return m_oneColour.one;
}

const gdrSampleRuns& gdrHeightColorCard::sampleRuns() const {
    if (m_runs.version != m_tableVersion) {
        // The runs start from the entry at kSampleOffset, the same shift entryIndexOfSample
        // applies to sample values.
        m_runs.runs = std::make_unique<const gdrSampleRuns>(entries() + kSampleOffset);
        m_runs.version = m_tableVersion;
    }
    return *m_runs.runs;
}

bool gdrHeightColorCard::colorOfHeight(int32_t height, gdrBgra& color) const {
    // Linear search for the first entry whose height matches exactly; false when there is none.
    const auto found = std::find_if(m_table->begin(), m_table->end(),
                                    [height](const auto& entry) { return entry.height == height; });
    if (found == m_table->end())
        return false;
    color = found->color;
    return true;
}

void gdrHeightColorCard::heightRange(int32_t* minHeight, int32_t* maxHeight) const {
    if (minHeight)
        *minHeight = m_minHeight;
    if (maxHeight)
        *maxHeight = m_maxHeight;
}

// Rescans every entry; this is the only place the range can narrow again after heightRamp has
// widened it.
void gdrHeightColorCard::updateRange() {
    const auto [low, high] =
        std::minmax_element(m_table->begin(), m_table->end(),
                            [](const auto& a, const auto& b) { return a.height < b.height; });
    m_minHeight = low->height;
    m_maxHeight = high->height;
}

void gdrHeightColorCard::colorRamp(int32_t i0, int32_t i1, gdrBgra from, gdrBgra to) {
    if (const auto span = rampSpan(i0, i1))
        rampColors(writableTable(), *span, from, to);
}

void gdrHeightColorCard::heightRamp(int32_t i0, int32_t i1, int32_t h0, int32_t h1) {
    const auto span = rampSpan(i0, i1);
    if (!span)
        return;
    Table& table = writableTable();
    for (int32_t k = 0; k <= span->n; ++k) {
        const double value = rampValue(h0, int64_t(h1) - h0, k, span->n);
        table[size_t(span->first + k)].height = int32_t(value);
        // Only widens the range, so heights later overwritten stay inside it until saveTable
        // rescans.
        if (value < m_minHeight)
            m_minHeight = int32_t(value);
        if (value > m_maxHeight)
            m_maxHeight = int32_t(value);
    }
}

void gdrHeightColorCard::recolorHeights(int32_t a, int32_t b, gdrBgra color) {
    // The height test is half-open, a <= height < b, over every entry.
    for (gdrHeightColorEntry& entry : writableTable()) {
        if (a <= entry.height && entry.height < b)
            entry.color = color;
    }
}

void gdrHeightColorCard::recolorRange(int32_t i0, int32_t i1, int32_t low, int32_t high,
                                      gdrBgra color) {
    // Both indices must lie inside the table, or nothing changes. The index loop is half-open
    // while the height test includes both ends; for example, (5, 2) checks entries 2, 3 and 4.
    if (i0 < 0 || i0 >= kEntryCount || i1 < 0 || i1 >= kEntryCount)
        return;
    Table& table = writableTable();
    for (int32_t i = std::min(i0, i1); i < std::max(i0, i1); ++i) {
        gdrHeightColorEntry& entry = table[size_t(i)];
        if (low <= entry.height && entry.height <= high)
            entry.color = color;
    }
}

void gdrHeightColorCard::saveTable() {
    updateRange();
    // The snapshot shares the table, so the next writableTable copies before writing and the
    // snapshot stays intact.
    m_savedTable = m_table;
}

void gdrHeightColorCard::restoreTable() {
    // The restored table differs from the current one, so the cached results are invalidated
    // first.
    tableChanged();
    m_table = m_savedTable;
}

void gdrHeightColorCard::assign(const gdrHeightColorCard& other) {
    tableChanged();
    // Shares the other card's table; this card's snapshot is kept.
    m_table = other.m_table;
    m_minHeight = other.m_minHeight;
    m_maxHeight = other.m_maxHeight;
}

bool gdrHeightColorCard::readDescription(gdrDescFile& desc) {
    // Unlike other scale keys, an absent threshold is 0, not "keep".
    m_activeBelowScale = 0;
    gdrDescKeys::readScale(desc, u"ActiveBelowScale"_s, m_activeBelowScale);

    RangeValues values;
    forEachRange(desc, u"ColorMapper"_s, values, [&] {
        values.readIndices(desc);
        desc.readRgba(u"StartColor"_s, values.startColor);
        desc.readRgba(u"EndColor"_s, values.endColor);
        // Each colour range ramps as soon as it is read.
        colorRamp(entryIndexOfSample(values.startIndex), entryIndexOfSample(values.endIndex),
                  values.startColor, values.endColor);
    });
    forEachRange(desc, u"HeightMapper"_s, values, [&] {
        values.readIndices(desc);
        desc.readInt(u"StartHeight"_s, values.startHeight);
        desc.readInt(u"EndHeight"_s, values.endHeight);
        heightRamp(entryIndexOfSample(values.startIndex), entryIndexOfSample(values.endIndex),
                   values.startHeight, values.endHeight);
    });
    // Rescans the height range of the filled table and makes it the snapshot restoreTable returns
    // to.
    saveTable();
    return true;
}
