// Reads memory-block records from hostile bytes through a real gdrFile until
// one fails, every third only up to a front whose length the first byte
// picks. Every record that reads is written packed and read back, which
// must give the same bytes.
#include "core/gdrFile.h"
#include "core/gdrMemBlock.h"
#include "fuzzMemoryFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void checkRoundTrip(gdrByteBlock& block, const fuzzMemoryFile& scratch) {
    gdrFile out;
    if (!out.openWrite(scratch.path) || !block.writePacked(out, 3) || !out.closeFile())
        std::abort();
    gdrFile in;
    gdrMemBlock<uint8_t> copy;
    if (!in.openRead(scratch.path) || !copy.read(in) || copy.byteSize() != block.byteSize() ||
        (block.byteSize() && std::memcmp(copy.bytes(), block.bytes(), size_t(block.byteSize()))))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzMemoryFile input("record-input");
    static const fuzzMemoryFile scratch("record-scratch");
    input.replace(data, size);

    gdrFile stream;
    if (!stream.openRead(input.path))
        std::abort();
    const int32_t frontLimit = size ? int32_t(data[0]) * 61 : 0;
    gdrMemBlock<uint8_t> plain;
    gdrGrowBuffer<int16_t> grow;
    for (int i = 0;; ++i) {
        gdrByteBlock& block = i % 2 ? static_cast<gdrByteBlock&>(grow) : plain;
        const int64_t left = stream.bytesLeft();
        const bool front = i % 3 == 2;
        int32_t whole = 0;
        if (!(front ? block.readFront(stream, frontLimit, whole) : block.read(stream))) {
            if (block.byteSize() != 0 || block.bytes() != nullptr)
                std::abort(); // a failed read leaves the block empty
            break;
        }
        if (stream.bytesLeft() >= left)
            std::abort(); // every record consumes its header at least
        if (front && block.byteSize() > std::max(whole, 0))
            std::abort(); // a front is never longer than its record
        checkRoundTrip(block, scratch);
    }
    return 0;
}
