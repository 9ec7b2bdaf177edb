#include "map/gdrTileFile.h"

#include <QtEndian>

gdrTileFile::gdrTileFile() {
    m_offsetIndex.setStep(int32_t(sizeof(int32_t)));
}

gdrFilePath gdrTileFile::pathFor(const char* dataFile, const char* layerName, int32_t stageIndex,
                                 int32_t tileNumber) {
    gdrFilePath data(dataFile ? dataFile : "");
    data.replace('\\', '/');
    const int32_t behind = data.findRev('/');
    gdrString directory = behind < 0 ? gdrString("") : data.left(data.length() - behind);
    gdrString base;
    data.baseName(base);
    gdrString path;
    path.format("%s%s_tiles/%s.s%dt%d", directory.text(), base.text(), layerName ? layerName : "",
                stageIndex, tileNumber);
    return gdrFilePath(path);
}

void gdrTileFile::headerRecord(uint8_t out[kHeaderSize]) const {
    for (int32_t i = 0; i < kHeaderWords; ++i)
        qToLittleEndian<int32_t>(m_header[i], out + 4 * i);
}
