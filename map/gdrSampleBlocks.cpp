/*
 * Keeps the lowest and highest 16-bit sample of each kSide x kSide block of a tile, built in one
 * pass, so that box queries read only the blocks. The constructor folds each row into the blocks
 * of block row r / kSide; bound clamps a box to the samples and takes the extremes over every
 * block it touches, which can be wider than the box's own.
 */
#include "map/gdrSampleBlocks.h"

#include <algorithm>
#include <cstring>

gdrSampleBlocks::gdrSampleBlocks(const uint8_t* samples, int32_t columns, int32_t rows)
    : m_columns(std::max(columns, 0)), m_rows(std::max(rows, 0)),
      m_blockColumns((m_columns + kSide - 1) / kSide) {
    const int32_t blockRows = (m_rows + kSide - 1) / kSide;
    // Blocks start at INT16_MAX / INT16_MIN so the first sample of a block sets both; e.g. 100
    // columns give (100 + 31) / 32 = 4 block columns.
    m_lowest.assign(size_t(m_blockColumns) * size_t(blockRows), INT16_MAX);
    m_highest.assign(m_lowest.size(), INT16_MIN);
    for (int32_t r = 0; r < m_rows; ++r) {
        const uint8_t* row = samples + 2 * int64_t(r) * m_columns;
        const size_t blockRow = size_t(r / kSide) * size_t(m_blockColumns);
        for (int32_t b = 0; b < m_blockColumns; ++b) {
            int16_t lowest = m_lowest[blockRow + size_t(b)];
            int16_t highest = m_highest[blockRow + size_t(b)];
            // The last block may be partial: with 100 columns, block 3 reads columns 96 .. 99
            // only.
            const int32_t end = std::min((b + 1) * kSide, m_columns);
            for (int32_t c = b * kSide; c < end; ++c) {
                int16_t s;
                std::memcpy(&s, row + 2 * c, sizeof s);
                lowest = std::min(lowest, s);
                highest = std::max(highest, s);
            }
            m_lowest[blockRow + size_t(b)] = lowest;
            m_highest[blockRow + size_t(b)] = highest;
        }
    }
}

void gdrSampleBlocks::bound(int32_t c0, int32_t c1, int32_t r0, int32_t r1, int32_t& lowest,
                            int32_t& highest) const {
    lowest = INT16_MAX;
    highest = INT16_MIN;
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, m_columns - 1);
    r1 = std::min(r1, m_rows - 1);
    // A box wholly outside the samples returns lowest INT16_MAX above highest INT16_MIN, which
    // bounds nothing.
    if (c0 > c1 || r0 > r1)
        return;
    for (int32_t br = r0 / kSide; br <= r1 / kSide; ++br)
        for (int32_t bc = c0 / kSide; bc <= c1 / kSide; ++bc) {
            const size_t at = size_t(br) * size_t(m_blockColumns) + size_t(bc);
            lowest = std::min<int32_t>(lowest, m_lowest[at]);
            highest = std::max<int32_t>(highest, m_highest[at]);
        }
}
