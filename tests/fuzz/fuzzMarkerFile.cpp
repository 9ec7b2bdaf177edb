// Loads the input as a user marker file, then writes the markers and reads
// them back: positions stay on the sphere and what was read survives a save.
#include "render/gdrMarker.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string tempPath(const char* what) {
    return "/tmp/fuzz_marker_" + std::to_string(getpid()) + what;
}

bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = tempPath(".mrk");
    if (!writeInput(input, data, size))
        return 0;
    gdrMarkerList list;
    const int32_t n = list.load(input.c_str());
    if (n == gdrMarkerList::kCannotOpen)
        return 0;
    if (n < 0 || n != list.count())
        std::abort();
    for (int32_t i = 0; i < n; ++i) {
        const gdrMarker* m = list.at(i);
        if (!(std::fabs(m->latitude) <= 2) || !(m->longitude >= 0 && m->longitude <= 7))
            std::abort();
    }
    const std::string copy = tempPath("_copy.mrk");
    if (list.save(copy.c_str()) != n)
        std::abort();
    gdrMarkerList again;
    if (again.load(copy.c_str()) != n)
        std::abort();
    for (int32_t i = 0; i < n; ++i)
        if (!again.at(i)->label.equalsString(list.at(i)->label))
            std::abort();
    std::remove(copy.c_str());
    return 0;
}
