/*
 * Builds and saves the 256-entry palette. Construction fills every entry with opaque white, then
 * lays the default grey ramp over blue, green and red, so alpha stays 255. ramp interpolates
 * linearly between two colours over an index range. load falls back to that default and then
 * overwrites only the entries the file names by index, so entries the file leaves out keep the
 * ramp.
 */
#include "map/gdrColorTable.h"

#include "core/gdrDescFile.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kPaletteBlock = u"palette"_s;

// The colour block the cursor is on: R, G, B default 0, A default 255.
gdrBgra readEntryBlock(const gdrDescFile& desc) {
    int32_t channels[4] = {0, 0, 0, 255};
    desc.readInt(u"R"_s, channels[0]);
    desc.readInt(u"G"_s, channels[1]);
    desc.readInt(u"B"_s, channels[2]);
    desc.readInt(u"A"_s, channels[3]);
    // gdrBgra takes blue first, so the channels read as R, G, B are stored in reverse order.
    return gdrBgra{uint8_t(channels[2]), uint8_t(channels[1]), uint8_t(channels[0]),
                   uint8_t(channels[3])};
}

} // namespace

gdrColorTable::gdrColorTable() {
    m_entries.fill(gdrBgra{255, 255, 255, 255});
    setDefault();
}

gdrColorTable::~gdrColorTable() = default;

void gdrColorTable::setDefault() {
    ramp(0, 255, gdrBgra{10, 10, 10, 255}, gdrBgra{255, 255, 255, 255});
}

void gdrColorTable::ramp(int32_t from, int32_t to, gdrBgra first, gdrBgra last) {
    if (from > to)
        std::swap(from, to);
    from = std::max(from, 0);
    to = std::min(to, kEntryCount - 1);
    const int32_t n = to - from;
    if (n < 0)
        return;
    // With from equal to to, n is 0 and the step is 0, so the one entry gets first's colour.
    // Example: with 0 to 255 and blue going from 10 to 255, entry 128 gets 10 + 245 / 255 * 128 ≈
    // 132.98, which is truncated to 132.
    const double step = n == 0 ? 0 : 1.0 / n;
    const auto channel = [step](uint8_t a, uint8_t b, int32_t g) {
        const double slope = (double(b) - double(a)) * step;
        return uint8_t(std::clamp(double(a) + slope * g, 0.0, 255.0));
    };
    for (int32_t g = 0; g <= n; ++g) {
        gdrBgra& e = m_entries[size_t(from + g)];
        e.blue = channel(first.blue, last.blue, g);
        e.green = channel(first.green, last.green, g);
        e.red = channel(first.red, last.red, g);
    }
}

bool gdrColorTable::load(const gdrFilePath& path) {
    m_file = path;
    setDefault();
    gdrDescFile desc;
    if (!desc.load(path.text()) || !desc.enterBlock(kPaletteBlock))
        return false;
    QString name;
    for (bool more = desc.firstBlock(name); more; more = desc.nextBlock(name)) {
        bool ok = false;
        const int32_t index = name.toInt(&ok);
        if (ok && index >= 0 && index < kEntryCount)
            m_entries[size_t(index)] = readEntryBlock(desc);
        // Every entry block is left, whether or not its name was a valid index, so the walk goes
        // on at the palette level.
        desc.leaveBlock();
    }
    return true;
}

bool gdrColorTable::save(const gdrFilePath& path) {
    gdrDescFile desc;
    desc.createBlock(kPaletteBlock);
    for (int32_t i = 0; i < kEntryCount; ++i)
        desc.writeColor(QString::number(i), m_entries[size_t(i)].value());
    if (!desc.save(path.text()))
        return false;
    m_file = path;
    return true;
}
