#pragma once

#include "tools/demo/demoGeometry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Reads KDE Marble's packed polygon files (".pn2"), in which the marble-qt-data
// package ships Natural Earth's 1:50m layers. Numbers are big-endian; angles
// are signed counts of half arc-minutes (1/120 degree).
//   header:   version (1 byte, 2), number of simple geometries (4), colour
//             flag (1; set, every geometry carries a colour index: refused)
//   geometry: kind (1: 0 line, 1 ring, 2 outer boundary, 3 inner boundary,
//             4 a group of simple geometries), feature id (4), then
//             for kinds 0-3: number of absolute nodes (4), each node its
//               latitude and longitude (2 + 2) and the number of relative
//               nodes after it (2), each relative node the offsets of
//               latitude and longitude from its absolute node (1 + 1);
//             for kind 4: number of parts (1), each a geometry of kind 0-3.
// Rings are stored open: the closing edge is implied.
class demoPn2Reader {
public:
    enum class Kind : uint8_t { Line = 0, Ring = 1, Outer = 2, Inner = 3 };
    struct Part {
        Kind kind;
        demoPath path; // longitude, latitude in degrees
    };
    // A top-level geometry: one part, or the parts of a group in file order
    // (a lake's shore, then its islands).
    struct Feature {
        uint32_t id = 0;
        std::vector<Part> parts;
    };

    // The features of a whole file; false with a message (and no features)
    // when the bytes are not exactly such a file.
    static bool read(const QByteArray& bytes, std::vector<Feature>& features,
                     QString* error = nullptr);
};
