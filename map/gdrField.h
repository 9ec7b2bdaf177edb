#pragma once

#include "core/gdrString.h"

#include <cstdint>

class gdrDescFile;
struct gdrDbfColumn;

// One field (column) of a layer's records: where its value sits in a
// compiled record and how it is stored.
class gdrField {
public:
    // Storage classes (DBType).
    static constexpr int32_t kColumn = 2;
    static constexpr int32_t kGeometry = 3;
    // Value types (Type).
    static constexpr int32_t kText = 0;
    static constexpr int32_t kUInt8 = 2;
    static constexpr int32_t kInt16 = 3;
    static constexpr int32_t kInt32 = 4;
    static constexpr int32_t kPoint = 5;
    static constexpr int32_t kPolyline = 6;
    static constexpr int32_t kPolygon = 7;
    static constexpr int32_t kPoolText = 14;

    // Keys "Name", "Size", "Type", "OrigType", "DBType", "RowOffset",
    // "SearchMode", "StrLUT_FPOS", "SearchIndexEntryLength" of the cursor's
    // block; a missing key leaves its value.
    bool readDescription(const gdrDescFile& desc);
    bool writeDescription(gdrDescFile& desc) const;

    // A text field of a dBase column at the running offset, which grows by
    // the column's width + 1 (its slot with the NUL).
    void fromDbfColumn(const gdrDbfColumn& column, int32_t& runningOffset);
    // The geometry field of a shape layer: "GEOM" at the running offset (not
    // advanced); shape types 1, 3 and 5 give Type 5, 6 and 7.
    void makeGeom(int32_t shapeType, int32_t runningOffset);

    gdrString name;
    int32_t dbType = -1;
    int32_t type = -1;
    int32_t rowOffset = 0;
    int32_t size = 0;
    int32_t origType = -1;
    int32_t searchMode = 0;
    int32_t searchIndexEntryLength = -1;
    int32_t strLutFpos = -1;
};
