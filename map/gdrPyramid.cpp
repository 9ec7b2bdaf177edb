#include "map/gdrPyramid.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "map/gdrDatabase.h"
#include "map/gdrDescKeys.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrTile.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

// ---------------------------------------------------------------- header

void gdrDataFileHeader::encode(uint8_t out[kSize]) const {
    qToLittleEndian<int32_t>(kind, out);
    qToLittleEndian<int32_t>(reserved, out + 4);
    qToLittleEndian<int64_t>(firstTileBlock, out + 8);
    qToLittleEndian<int64_t>(dataEnd, out + 16);
    qToLittleEndian<int64_t>(dataEndCopy, out + 24);
    for (int32_t i = 0; i < 4; ++i)
        qToLittleEndian<int32_t>(reservedTail[i], out + 32 + 4 * i);
}

void gdrDataFileHeader::decode(const uint8_t in[kSize]) {
    kind = qFromLittleEndian<int32_t>(in);
    reserved = qFromLittleEndian<int32_t>(in + 4);
    firstTileBlock = qFromLittleEndian<int64_t>(in + 8);
    dataEnd = qFromLittleEndian<int64_t>(in + 16);
    dataEndCopy = qFromLittleEndian<int64_t>(in + 24);
    for (int32_t i = 0; i < 4; ++i)
        reservedTail[i] = qFromLittleEndian<int32_t>(in + 32 + 4 * i);
}

// ---------------------------------------------------------------- life cycle

gdrPyramid::gdrPyramid() {
    initRoot();
}

gdrPyramid::~gdrPyramid() {
    m_current = nullptr;
    m_root.clear();
    m_dataFile.closeFile();
}

void gdrPyramid::initRoot() {
    m_current = nullptr;
    if (!m_stages.find(&m_root))
        m_stages.append(&m_root);
    m_root.attach(this, nullptr);
    m_root.setExtent(0, gdrStage::kWorldSize, 0, gdrStage::kWorldSize);
}

void gdrPyramid::cutToRoot() {
    m_current = nullptr;
    m_root.clear();
    m_stages.clear();
    initRoot();
}

bool gdrPyramid::reset(gdrDatabase* database) {
    clear();
    m_database = database;
    return true;
}

bool gdrPyramid::clear() {
    m_dataFile.closeFile();
    cutToRoot();
    return true;
}

bool gdrPyramid::addStage() {
    if (stageCount() >= kMaxStages)
        return false;
    m_root.addFinerStage();
    m_root.setExtent(0, gdrStage::kWorldSize, 0, gdrStage::kWorldSize);
    return true;
}

bool gdrPyramid::appendStage(gdrStage* stage) {
    return m_stages.append(stage);
}

void gdrPyramid::forgetStage(const gdrStage* stage) {
    if (m_current == stage)
        m_current = nullptr;
    if (!m_stages.remove(stage))
        return;
    for (int32_t i = 0; i < m_stages.count(); ++i)
        m_stages.at(i)->setIndex(i);
}

gdrStage* gdrPyramid::stageAt(int32_t index) const {
    return index >= 0 && index < m_stages.count() ? m_stages.at(index) : nullptr;
}

// ---------------------------------------------------------------- data file

bool gdrPyramid::openDataFile(const char* path) {
    // A failed open must leave the stream that is open now.
    gdrBinFile probe;
    if (!probe.openRead(path))
        return false;
    probe.closeFile();
    if (!m_dataFile.openRead(path))
        return false;
    cutToRoot();
    uint8_t bytes[gdrDataFileHeader::kSize] = {};
    m_dataFile.read(bytes, gdrDataFileHeader::kSize);
    m_header.decode(bytes);
    return true;
}

// ---------------------------------------------------------------- description

bool gdrPyramid::readDescription(gdrDescFile& desc) {
    if (!desc.enterBlock(QStringLiteral("PYRAMID")))
        return true;
    gdrDescKeys::readText(desc, QStringLiteral("File"), m_file);
    int32_t numStages = 0;
    desc.readInt(QStringLiteral("NumStages"), numStages);
    if (numStages >= 1) {
        const int32_t added = std::min(numStages - 1, kMaxStages - stageCount());
        for (int32_t i = 0; i < added; ++i)
            m_root.addFinerStage();
        // One extent pass gives the chain what a pass per added stage gives.
        m_root.setExtent(0, gdrStage::kWorldSize, 0, gdrStage::kWorldSize);
        for (int32_t i = 0; i < stageCount(); ++i) {
            if (desc.enterBlock(QString::number(i))) {
                m_stages.at(i)->readDescription(desc);
                desc.leaveBlock();
            }
        }
    }
    desc.leaveBlock();
    return true;
}

bool gdrPyramid::writeDescription(gdrDescFile& desc) const {
    if (!desc.createBlock(QStringLiteral("PYRAMID")))
        return false;
    QString file;
    if (m_file.hasText())
        file = QFileInfo(m_file.toQString()).absoluteFilePath();
    desc.writeString(QStringLiteral("File"), file);
    desc.writeInt(QStringLiteral("NumStages"), stageCount());
    for (int32_t i = 0; i < stageCount(); ++i) {
        if (desc.createBlock(QString::number(i))) {
            m_stages.at(i)->writeDescription(desc);
            desc.leaveBlock();
        }
    }
    desc.leaveBlock();
    return true;
}

// ---------------------------------------------------------------- frame

bool gdrPyramid::selectStage(double scale) {
    gdrStage* chosen = nullptr;
    for (gdrStage* stage : m_stages) {
        if (stage->layerCount() > 0 && stage->holdsScale(scale)) {
            chosen = stage;
            break;
        }
    }
    if (m_current)
        m_current->unload();
    m_current = chosen;
    return chosen != nullptr;
}

int32_t gdrPyramid::collectVisibleLayers(double scale) {
    return m_current ? m_current->collectVisibleLayers(scale) : -1;
}

gdrLayer* gdrPyramid::firstDrawLayer() {
    return m_current ? m_current->firstDrawLayer() : nullptr;
}

gdrLayer* gdrPyramid::nextDrawLayer() {
    return m_current ? m_current->nextDrawLayer() : nullptr;
}

int32_t gdrPyramid::buildDrawLists(gdrRenderer* renderer) {
    if (!m_current)
        return 0;
    if (m_database) {
        for (int32_t i = 0; i < m_database->groupCount(); ++i)
            m_database->groupAt(i)->clearPlacedLabels();
    }
    return m_current->buildDrawLists(renderer);
}

bool gdrPyramid::loadTile(gdrTile* tile) {
    return m_current && m_current->loadTile(tile);
}

bool gdrPyramid::unloadTiles() {
    if (!m_current)
        return false;
    m_current->unload();
    m_current->resetLoadedCount();
    return true;
}

void gdrPyramid::unloadStages() {
    for (gdrStage* stage : m_stages)
        stage->unload();
}

void gdrPyramid::setDataOk(bool ok) const {
    if (m_database)
        m_database->setDataOk(ok);
}

int32_t gdrPyramid::loadedCount() const {
    return m_current ? m_current->loadedCount() : -1;
}

int32_t gdrPyramid::loadedTileCount() const {
    return m_current ? m_current->loadedTileCount() : -1;
}

// ---------------------------------------------------------------- draw order

namespace {

int32_t groupPosition(const gdrLayer* layer) {
    const gdrDatabase* database = layer->database();
    return database ? database->indexOfGroup(layer->group()) : -1;
}

int32_t layerPosition(const gdrLayer* layer) {
    return layer->group() ? layer->group()->indexOfLayer(layer) : -1;
}

// The larger position first.
int32_t laterFirst(int32_t a, int32_t b) {
    return a > b ? -1 : (a < b ? 1 : 0);
}

} // namespace

int32_t gdrPyramid::compareDrawOrder(const gdrLayer* a, const gdrLayer* b) {
    if (a->isRaster() != b->isRaster())
        return a->isRaster() ? -1 : 1;
    const int32_t byGroup = laterFirst(groupPosition(a), groupPosition(b));
    return byGroup != 0 ? byGroup : laterFirst(layerPosition(a), layerPosition(b));
}
