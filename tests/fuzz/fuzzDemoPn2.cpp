// The packed polygon reader of the demo atlas (Natural Earth's lakes and
// rivers) on outside bytes: a whole file is read or refused, and every point
// of what it accepts lies on the globe.
#include "tools/demo/demoPn2Reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<demoPn2Reader::Feature> features;
    if (!demoPn2Reader::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                             features))
        return 0;
    for (const demoPn2Reader::Feature& feature : features)
        for (const demoPn2Reader::Part& part : feature.parts)
            for (const demoLonLat& point : part.path)
                if (std::abs(point.lon) > 180 || std::abs(point.lat) > 90)
                    std::abort();
    return 0;
}
