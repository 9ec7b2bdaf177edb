// Loads the input as a description file, walks the whole tree reading every
// key with every accessor and every child block as a colour, then writes the
// tree and parses the text again: the reparsed tree must have the same shape
// and write the same bytes.
#include "core/gdrColor.h"
#include "core/gdrDescFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString& inputPath() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.rns"));
    return path;
}

bool writeInput(const uint8_t* data, size_t size) {
    QFile file(inputPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

void readEveryKey(gdrDescFile& desc) {
    const gdrDescNode* node = desc.cursor();
    for (int32_t i = 0; i < node->entryCount(); ++i) {
        const QString key = node->entryAt(i)->key();
        QString s;
        bool b;
        double d;
        uint8_t u8;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        if (!desc.readString(key, s) || !desc.readBool(key, b) || !desc.readDouble(key, d) ||
            !desc.readByte(key, u8) || !desc.readInt(key, i32) || !desc.readUInt(key, u32) ||
            !desc.readInt64(key, i64))
            std::abort(); // the key is there, so every read must find it
    }
}

// Depth-first over the cursor's subtree with the readers' walk; the depth is
// bounded by gdrDescNode::kMaxDepth.
void walk(gdrDescFile& desc) {
    readEveryKey(desc);
    gdrDescNode* node = desc.cursor();
    for (int32_t i = 0; i < node->childCount(); ++i) {
        uint32_t argb;
        gdrBgra bgra;
        const QString name = node->childAt(i)->name();
        if (!desc.readColor(name, argb) || !desc.readRgba(name, bgra) || bgra.value() != argb)
            std::abort();
    }
    QString name;
    for (bool more = desc.firstBlock(name); more; more = desc.nextBlock(name)) {
        walk(desc);
        desc.leaveBlock();
    }
    if (desc.cursor() != node)
        std::abort();
}

bool sameShape(const gdrDescNode& a, const gdrDescNode& b) {
    if (a.entryCount() != b.entryCount() || a.childCount() != b.childCount())
        return false;
    for (int32_t i = 0; i < a.childCount(); ++i) {
        if (!sameShape(*a.childAt(i), *b.childAt(i)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeInput(data, size))
        return 0;
    gdrDescFile desc;
    if (!desc.load(inputPath()))
        std::abort();
    walk(desc);

    QByteArray first;
    desc.root().write(first, 0);
    gdrDescNode reloaded(QStringLiteral("ROOT"));
    reloaded.parse(first);
    QByteArray second;
    reloaded.write(second, 0);
    if (!sameShape(desc.root(), reloaded) || first != second)
        std::abort();
    return 0;
}
