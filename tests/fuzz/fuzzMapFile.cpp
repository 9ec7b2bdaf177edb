// Opens the input as a section file, and loads it once more without any
// check, then walks every item: all sections recursively, keyed sections by
// lookup, named values of every type under every name found in the content
// (also in nested sections), unnamed items in order and memory-block records.
#include "core/gdrMapFile.h"
#include "core/gdrMemBlock.h"
#include "core/gdrString.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxNames = 24;
constexpr int kMaxDepth = 48;

const std::string& inputPath() {
    static const std::string path = "/tmp/fuzz_mapfile_" + std::to_string(getpid()) + ".map";
    return path;
}

bool writeInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(inputPath().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Every name of a named value or section in the content, read item by item
// from the position with the unnamed-item reads.
std::vector<std::string> collectNames(gdrMapFile& f) {
    std::vector<std::string> names;
    gdrString name;
    while (names.size() < kMaxNames) {
        const uint16_t word = f.readTag();
        if (word == 0xFFFF)
            break;
        if (word == gdrMapFile::TagNamedValue) {
            if (f.readString(name) < 0)
                break;
            names.emplace_back(name.text());
            if (!f.skipItem())
                break;
        } else if (word == gdrMapFile::TagSection || word == gdrMapFile::TagKeyedSection) {
            int32_t endOffset = 0;
            if (f.readInt32(&endOffset) < 0 || f.readString(name) < 0)
                break;
            names.emplace_back(name.text());
        } else if (word != gdrMapFile::TagSectionEnd && word != gdrMapFile::TagKeyedSectionEnd &&
                   !f.skipPayload(word)) {
            break;
        }
    }
    return names;
}

void readNamedValues(gdrMapFile& f, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        const char* name = n.c_str();
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
        char c;
        uint8_t u8;
        float fl;
        double d;
        uint8_t bytes[16];
        gdrString s;
        QString q;
        f.readNamedInt16(name, &i16);
        f.readNamedUInt16(name, &u16);
        f.readNamedInt32(name, &i32);
        f.readNamedUInt32(name, &u32);
        f.readNamedChar(name, &c);
        f.readNamedUChar(name, &u8);
        f.readNamedFloat(name, &fl);
        f.readNamedDouble(name, &d);
        f.readNamedValue(name, 6, bytes, 8);
        f.readNamedValue(name, 11, bytes, 4);
        f.readNamedString(name, s);
        f.readNamedText(name, q);
        f.readNamedBlob(name, bytes, sizeof bytes);
        f.readNamedValueNested(name, gdrMapFile::TypeFloat, bytes);
    }
    uint8_t first[4];
    f.readNamedValueNested(nullptr, gdrMapFile::TypeInt32, first);
}

void lookUpSections(gdrMapFile& f, const std::vector<std::string>& names) {
    const int32_t level = f.depth();
    for (const std::string& n : names) {
        if (f.findSection(n.c_str()))
            f.closeSection();
        f.findKeyedSection(n.c_str()); // any key, -1 included, may be stored
        if (f.depth() > level)
            f.closeSection();
    }
}

// The unnamed items at the start of a section's content, in order.
void readItems(gdrMapFile& f) {
    gdrCountedBlock<uint8_t> block;
    block.read(f);
    for (int i = 0; i < 64; ++i) {
        int32_t i32;
        double d;
        uint16_t u16;
        gdrString s;
        uint8_t bytes[16];
        if (f.readInt32(&i32) >= 0 || f.readDouble(&d) >= 0 || f.readUInt16(&u16) >= 0 ||
            f.readString(s) >= 0 || f.readBlob(bytes, sizeof bytes) >= 0)
            continue;
        if (!f.skipItem() && !f.skipWord())
            break;
    }
}

void walkLevel(gdrMapFile& f, const std::vector<std::string>& names, int depth) {
    readNamedValues(f, names);
    lookUpSections(f, names);
    if (depth >= kMaxDepth)
        return;
    const int32_t level = f.depth();
    f.startSectionWalk();
    gdrString name;
    while (f.nextSection(name)) {
        readItems(f);
        walkLevel(f, names, depth + 1);
        while (f.depth() > level + 1)
            f.closeSection();
        f.closeSection();
    }
}

void explore(gdrMapFile& f) {
    gdrMapFile::ItemInfo first;
    f.describeFirstItem(first);
    const std::vector<std::string> names = collectNames(f);
    walkLevel(f, names, 0);
    f.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeInput(data, size))
        return 0;
    gdrMapFile f;
    if (f.open(inputPath().c_str()))
        explore(f);
    // The loading step alone takes content whose structure open refuses.
    if (f.loadContent(inputPath().c_str()))
        explore(f);
    std::remove(inputPath().c_str());
    return 0;
}
