#pragma once

#include "core/gdrColor.h"
#include "core/gdrFilePath.h"

#include <array>
#include <cstdint>

// The 256 colours of a palette raster, indexed by its 8-bit samples. A new
// table is the grey ramp from (10, 10, 10) to white with alpha 255. Colour
// table files hold a block "palette" with one colour block per entry, named
// by the entry's index.
class gdrColorTable {
public:
    static constexpr int32_t kEntryCount = 256;

    gdrColorTable();
    virtual ~gdrColorTable();

    // Entry i & 0xFF.
    gdrBgra* entry(int32_t i) { return &m_entries[size_t(i & 0xFF)]; }
    const gdrBgra* entry(int32_t i) const { return &m_entries[size_t(i & 0xFF)]; }

    void setDefault();
    // Linear ramp of blue, green and red over the entries from .. to (either
    // order, clipped to the table); first belongs to the lower index. Alpha
    // is not touched.
    void ramp(int32_t from, int32_t to, gdrBgra first, gdrBgra last);

    // Remembers path and starts from the default ramp; then the file's
    // entries. False when the file cannot be read or has no block "palette".
    // A missing "R", "G" or "B" reads as 0, a missing "A" as 255; blocks not
    // named by an index 0 .. 255 are ignored.
    bool load(const gdrFilePath& path);
    // Writes all 256 entries; remembers path when the file was written.
    bool save(const gdrFilePath& path);
    // The file last loaded or saved.
    const gdrFilePath& file() const { return m_file; }

private:
    std::array<gdrBgra, kEntryCount> m_entries;
    gdrFilePath m_file;
};
