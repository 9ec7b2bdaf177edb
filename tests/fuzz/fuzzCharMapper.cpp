// The character mapper on outside bytes: its section form read from the input
// opened as a section file and from a well-formed section whose items are cut
// from the input, its description form read from the input parsed as a
// description (bare and wrapped in the "CharMapper" block); then folding,
// comparing and edit distances of texts taken from the input.
#include "core/gdrCharMapper.h"
#include "core/gdrDescFile.h"
#include "core/gdrMapFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* kSection = "CharMapper";

const QTemporaryDir& tempDir() {
    static QTemporaryDir dir;
    return dir;
}

QByteArray tempPath(const char* name) {
    return tempDir().filePath(QString::fromLatin1(name)).toLatin1();
}

void readSectionFromInput(gdrCharMapper& mapper, const QByteArray& input) {
    const QByteArray path = tempPath("input.map");
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        return;
    file.close();
    gdrMapFile map;
    if (map.open(path.constData()))
        mapper.readBinary(map, kSection);
}

// Three items of about 256 bytes (the first input bytes pick each length).
void readSectionOfInputItems(gdrCharMapper& mapper, const QByteArray& input) {
    if (input.size() < 3)
        return;
    const QByteArray path = tempPath("items.map");
    {
        gdrMapFile map;
        if (!map.create(path.constData(), 1, false) || !map.createSection(kSection))
            return;
        qsizetype offset = 3;
        for (int i = 0; i < 3; ++i) {
            const int32_t length = 256 + int8_t(input[i]) % 3;
            QByteArray item = input.mid(offset, length);
            offset += length;
            item.resize(length, '\0');
            map.write(item.constData(), length);
        }
        map.closeSection();
        if (!map.close())
            return;
    }
    gdrMapFile map;
    if (map.open(path.constData()))
        mapper.readBinary(map, kSection);
}

void readDescriptions(gdrCharMapper& mapper, const QByteArray& input) {
    gdrDescFile bare;
    bare.root().parse(input);
    mapper.readDescription(bare, QString::fromLatin1(kSection));
    gdrDescFile wrapped;
    wrapped.root().parse("CharMapper\n{\n" + input + "\n}\n");
    mapper.readDescription(wrapped, QString::fromLatin1(kSection));
    for (int b = 0; b < 256; ++b) {
        if (mapper.entry(uint8_t(b))[2] != 0)
            std::abort();
    }
}

void checkTexts(gdrCharMapper& mapper, const QByteArray& input) {
    const QList<QByteArray> texts = input.split('\0');
    const gdrEditDistance editDistance;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QByteArray& a = texts[i];
        const QByteArray& b = texts[(i + 1) % texts.size()];
        // Exactly the capacity asked for, so that ASan sees any overrun; the
        // capacity shrinks with the text's first byte.
        const size_t full = size_t(a.size()) * 2 + 1;
        const size_t capacity = a.isEmpty() ? 1 : full - uint8_t(a[0]) % full;
        std::vector<char> target(capacity);
        mapper.mapString(a.constData(), target.data(), target.size());
        std::vector<char> inPlace(full, '\0');
        std::memcpy(inPlace.data(), a.constData(), size_t(a.size()));
        if (!mapper.mapString(inPlace.data(), inPlace.data(), inPlace.size()))
            std::abort(); // twice the length plus one always fits

        const int32_t ab = mapper.compare(a.constData(), b.constData());
        if (ab != -mapper.compare(b.constData(), a.constData()) ||
            mapper.compare(a.constData(), a.constData()) != 0 ||
            (ab == 0 && mapper.comparePrefix(a.constData(), b.constData()) != 0))
            std::abort();
        if (a.size() <= 256 && b.size() <= 256) {
            const int32_t d = editDistance.distance(a.constData(), b.constData());
            if (d != editDistance.distance(b.constData(), a.constData()) ||
                d > std::max(a.size(), b.size()))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    gdrCharMapper mapper;
    readSectionFromInput(mapper, input);
    readSectionOfInputItems(mapper, input);
    readDescriptions(mapper, input);
    checkTexts(mapper, input);
    return 0;
}
