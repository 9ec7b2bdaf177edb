#pragma once

#include <cstdint>
#include <vector>

// The lowest and highest elevation sample of every block of kSide x kSide
// samples of a tile's stored samples (border included), so that the
// samples of any box of the tile are bounded without reading them: the
// renderer asks whether a quad or a span reads samples of one run of the
// height-colour card only.
class gdrSampleBlocks {
public:
    static constexpr int32_t kSide = 32;

    // Of columns x rows little-endian int16 samples, row by row.
    gdrSampleBlocks(const uint8_t* samples, int32_t columns, int32_t rows);

    int32_t columns() const { return m_columns; }
    int32_t rows() const { return m_rows; }
    // The lowest and highest sample of the blocks that hold columns c0 ..
    // c1 and rows r0 .. r1 (inclusive, held to the samples): no higher and
    // no lower than those of the box itself.
    void bound(int32_t c0, int32_t c1, int32_t r0, int32_t r1, int32_t& lowest,
               int32_t& highest) const;

private:
    int32_t m_columns;
    int32_t m_rows;
    int32_t m_blockColumns;
    std::vector<int16_t> m_lowest; // per block, row by row
    std::vector<int16_t> m_highest;
};
