// The place reader of the demo atlas on outside bytes: every record of the
// stream is read until the end or the first malformed byte, and the folding
// into Windows-1252 runs on every name found.
#include "tools/demo/demoCityReader.h"
#include "tools/demo/demoTransliterator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    demoCityReader reader(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    demoCity city;
    while (reader.next(city))
        (void)demoTransliterator::toCp1252(city.name);
    return 0;
}
