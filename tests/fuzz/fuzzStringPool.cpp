// Loads hostile bytes as a string pool file. A pool that loads must answer
// textAt for every offset with a text inside the characters, find every such
// text at an offset holding the same text, take new texts, and write a file
// that loads again with the same count.
#include "core/gdrFile.h"
#include "core/gdrStringPool.h"
#include "fuzzMemoryFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

void checkEveryOffset(const gdrStringPool& pool) {
    const int32_t end = int32_t(pool.textBytes());
    check(*pool.textAt(-1) == '\0' && *pool.textAt(end) == '\0');
    for (int32_t offset = 0; offset < end; ++offset) {
        const char* text = pool.textAt(offset);
        check(std::strlen(text) < size_t(end - offset));
        const int32_t found = pool.find(text);
        check(found < 0 || std::strcmp(pool.textAt(found), text) == 0);
    }
}

void checkIntern(gdrStringPool& pool) {
    static const char* const texts[] = {"", "a", "ab", "\xE9t\xE9", "\xFF", "Zell am See"};
    for (const char* text : texts) {
        const int32_t offset = pool.intern(text);
        check(offset >= 0 && std::strcmp(pool.textAt(offset), text) == 0);
        check(pool.find(text) == offset && pool.intern(text) == offset);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzMemoryFile input("pool-input");
    static const fuzzMemoryFile scratch("pool-scratch");
    input.replace(data, size);

    gdrStringPool pool;
    if (!pool.load(input.path)) {
        check(pool.count() == 0 && pool.byteSize() == 0);
        return 0;
    }
    checkEveryOffset(pool);
    checkIntern(pool);

    gdrBinFile out;
    check(out.openWrite(scratch.path) && pool.writeTo(out, size % 2 == 1) && out.closeFile());
    gdrStringPool again;
    check(again.load(scratch.path) && again.count() == pool.count());
    return 0;
}
