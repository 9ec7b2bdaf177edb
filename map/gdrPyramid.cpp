/*
 * Keeps a map pyramid: a root stage and finer stages listed in m_stages, a current stage picked by
 * scale for loading and drawing, and a binary data file. A write runs as a transaction.
 * prepareDataFile records tile offsets and layer block ids in a PendingWrite, writes the header,
 * layers, tiles and record tables to a "_new" file, and reopens it for reading. addCommitSteps
 * then queues the file replacements. After the commit, finishCommit reopens the final file. When
 * the commit fails, handOverDataFile leaves a started commit to the next load, and discardDataFile
 * removes the staged files and restores the recorded state. The file also reads and writes the
 * pyramid's description block and orders layers for drawing.
 */
#include "map/gdrPyramid.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "core/gdrFileSetCommit.h"
#include "core/gdrPathResolver.h"
#include "map/gdrCompileProgress.h"
#include "map/gdrDatabase.h"
#include "map/gdrDescKeys.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrTile.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <vector>

// ---------------------------------------------------------------- header

void gdrDataFileHeader::encode(uint8_t out[kSize]) const {
    // Every field is stored little-endian whatever the host or the bigEndian flag, filling bytes 0
    // to 47.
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
    // The pending write is discarded first; that may reopen the previous file, which the closeFile
    // below then closes.
    discardDataFile();
    m_current = nullptr;
    m_root.clear();
    m_dataFile.closeFile();
}

void gdrPyramid::initRoot() {
    m_current = nullptr;
    // The find guard keeps the root from being listed twice when initRoot runs again.
    if (!m_stages.find(&m_root))
        m_stages.append(&m_root);
    m_root.attach(this, nullptr);
    m_root.setExtent(0, gdrStage::kWorldSize, 0, gdrStage::kWorldSize);
}

void gdrPyramid::cutToRoot() {
    m_current = nullptr;
    m_root.clear();
    // The stage list is emptied, and initRoot then puts the root back into it.
    m_stages.clear();
    initRoot();
}

bool gdrPyramid::reset(gdrDatabase* database) {
    clear();
    m_database = database;
    return true;
}

bool gdrPyramid::clear() {
    // Discarding comes before closing because discarding may reopen the previously open file.
    discardDataFile();
    m_dataFile.closeFile();
    m_tileCache.clear();
    cutToRoot();
    return true;
}

bool gdrPyramid::addStage() {
    if (stageCount() >= kMaxStages)
        return false;
    m_root.addFinerStage();
    // The extent is set again from the root so the new finer stage gets its share.
    m_root.setExtent(0, gdrStage::kWorldSize, 0, gdrStage::kWorldSize);
    return true;
}

bool gdrPyramid::appendStage(gdrStage* stage) {
    return m_stages.append(stage);
}

void gdrPyramid::forgetStage(const gdrStage* stage) {
    // The current stage is dropped first so it never points at a removed stage.
    if (m_current == stage)
        m_current = nullptr;
    if (!m_stages.remove(stage))
        return;
    // Indexes are renumbered to match list positions; removing index 1 of 3 turns the old index 2
    // into 1.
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
    // The probe opens the path without touching m_dataFile, so a missing or unreadable path
    // returns false while the current stream stays open.
    if (!probe.openRead(path))
        return false;
    probe.closeFile();
    if (!m_dataFile.openRead(path))
        return false;
    // Cached tiles and stages describe the previous file and are dropped.
    m_tileCache.clear();
    cutToRoot();
    // Zeroed first so that any bytes the read does not fill decode as zero.
    uint8_t bytes[gdrDataFileHeader::kSize] = {};
    m_dataFile.read(bytes, gdrDataFileHeader::kSize);
    m_header.decode(bytes);
    return true;
}

// ---------------------------------------------------------------- writing

namespace {

// Appends the suffix to the path, so "map.dat" with "_new" gives "map.dat_new".
gdrString withSuffix(const char* path, const char* suffix) {
    gdrString out(path);
    out.append(suffix);
    return out;
}

} // namespace

// What a prepared write changed, to put it in place or to undo it.
struct gdrPyramid::PendingWrite {
    // Points at the commit set owned by writeDataFile's caller; the pending write does not own it.
    gdrFileSetCommit* files = nullptr;
    gdrFilePath finalPath;
    gdrFilePath tempPath;
    gdrFilePath previousFile;
    gdrString previousOpen;        // the data file open for reading before, or empty
    // Collected stage by stage, tile by tile; discardDataFile restores the offsets by walking the
    // stages in that same order.
    std::vector<int64_t> dataFpos; // every tile of every stage, in order
    std::vector<std::pair<const gdrLayer*, int32_t>> blockIds;
    // Set once record tables may have been written, so a rollback marks them uncompiled.
    bool tablesTouched = false;
};

bool gdrPyramid::failWrite(const QString& reason) {
    // Only the first reason is kept, so a later generic error does not hide the original cause;
    // always returns false so callers can return its result.
    if (m_writeError.isEmpty())
        m_writeError = reason;
    return false;
}

bool gdrPyramid::writeDataFile(const char* path, bool bigEndian) {
    // The commit set's name is the resolved data file path with "_commit" appended.
    gdrFileSetCommit files(gdrPathResolver::resolve(path ? path : "") + QStringLiteral("_commit"));
    if (!prepareDataFile(files, path, bigEndian))
        return false;
    addCommitSteps(files);
    if (files.commit())
        return finishCommit();
    failWrite(files.error());
    // Once its journal is written, the set is completed by the next load.
    if (files.isUnderway())
        handOverDataFile();
    else
        discardDataFile();
    return false;
}

gdrFileSetCommit* gdrPyramid::stagedSet() const {
    // Null when no write is pending.
    return m_pending ? m_pending->files : nullptr;
}

bool gdrPyramid::prepareDataFile(gdrFileSetCommit& files, const char* path, bool bigEndian) {
    // An earlier unfinished write is rolled back before this one starts.
    discardDataFile();
    m_writeError.clear();
    if (!path || !*path)
        return failWrite(QStringLiteral("no data file name"));
    // Checked before anything is touched: tile files are found by layer name.
    for (const gdrStage* stage : m_stages) {
        const gdrString twice = stage->duplicateLayerName();
        if (twice.hasText())
            return failWrite(QStringLiteral("stage %1 holds two layers named %2")
                                 .arg(stage->index())
                                 .arg(twice.toQString()));
    }
    // Checked for the directory that will hold the tile files, before anything is staged.
    if (!files.canHoldTiles(gdrPathResolver::resolve(gdrTileFile::directoryFor(path).text())))
        return failWrite(files.error());

    auto pending = std::make_unique<PendingWrite>();
    pending->files = &files;
    pending->finalPath = gdrFilePath(path);
    pending->tempPath = gdrFilePath(withSuffix(path, "_new"));
    // The file name and the open stream are recorded so that a rollback can restore them.
    pending->previousFile = m_file;
    pending->previousOpen.assign(m_dataFile.isOpen() ? m_dataFile.path() : "");
    for (const gdrStage* stage : m_stages) {
        for (int32_t i = 0; i < stage->tileCount(); ++i)
            pending->dataFpos.push_back(stage->tileAt(i)->dataFpos());
        for (int32_t i = 0; i < stage->layerCount(); ++i)
            pending->blockIds.emplace_back(stage->layerAt(i), stage->layerAt(i)->blockId());
    }
    m_pending = std::move(pending);
    m_file.assign(path);
    unloadStages();
    // The tiles' DataFPOS values are about to describe another file.
    m_tileCache.clear();
    // The staged file stays open so that its record tables can be read
    // (search indexes) before it is put in place.
    const QString staged = gdrPathResolver::resolve(m_pending->tempPath.text());
    // writePending closes the stream after writing, so the staged file is reopened read-only on
    // the set's descriptor.
    if (!writePending(*m_pending, bigEndian) ||
        !m_dataFile.openOn(files.reopenStaged(staged, O_RDONLY), m_pending->tempPath.text(),
                           "rbe")) {
        // The first recorded reason wins, so a more specific error from writePending is kept.
        failWrite(QStringLiteral("cannot write %1").arg(staged));
        discardDataFile();
        return false;
    }
    return true;
}

bool gdrPyramid::writePending(PendingWrite& pending, bool bigEndian) {
    const QString staged = gdrPathResolver::resolve(pending.tempPath.text());
    if (!m_dataFile.openOn(pending.files->createStaged(staged), pending.tempPath.text(), "wbe"))
        return failWrite(pending.files->error());
    gdrDataFileHeader header;
    // The header goes out with no data end yet; it is written again once the end is known.
    header.firstTileBlock = gdrDataFileHeader::kSize;
    uint8_t bytes[gdrDataFileHeader::kSize];
    header.encode(bytes);
    if (!m_dataFile.write(bytes, gdrDataFileHeader::kSize))
        return false;
    // Layers are compiled before tiles are written, and record tables come last.
    if (!m_root.compileLayers(m_dataFile) || !m_root.writeTiles(m_dataFile, bigEndian))
        return false;
    // Set before the tables are compiled, so that a failure partway through still has them marked
    // uncompiled on rollback.
    pending.tablesTouched = true;
    if (!compileRecordTables(m_dataFile))
        return false;
    // The position after the last byte is stored in both data end fields, then the header is
    // rewritten at offset 0.
    const int64_t end = m_dataFile.tell();
    header.dataEnd = end;
    header.dataEndCopy = end;
    header.encode(bytes);
    // closeFile is checked as well, since buffered writes can fail when the file closes.
    if (end < 0 || !m_dataFile.seek(0) || !m_dataFile.write(bytes, gdrDataFileHeader::kSize) ||
        !m_dataFile.closeFile())
        return false;
    // The in-memory header changes only after the whole file is written.
    m_header = header;
    return true;
}

bool gdrPyramid::compileRecordTables(gdrBinFile& stream) {
    // Without a database there are no record tables, which counts as success.
    if (!m_database)
        return true;
    for (int32_t g = 0; g < m_database->groupCount(); ++g) {
        const gdrLayerGroup* group = m_database->groupAt(g);
        for (int32_t i = 0; i < group->layerCount(); ++i) {
            gdrLayer* layer = group->layerAt(i);
            // Stage index -1 marks a record table in progress reports and error text.
            if (layer->isRecordTable() && !compileLayer(*layer, stream, -1))
                return false;
        }
    }
    return true;
}

bool gdrPyramid::compileLayer(gdrLayer& layer, gdrBinFile& stream, int32_t stageIndex) {
    layer.clearLastError();
    if (m_progress)
        m_progress->layerStarted(layer, stageIndex);
    bool ok = layer.beginCompile(stream);
    if (ok) {
        ok = layer.compile(stream);
        // endCompile runs even after a failed compile, and its result is combined with the earlier
        // one.
        ok = layer.endCompile(stream) && ok;
    }
    if (!ok) {
        // Nothing of the layer stays open or armed.
        if (gdrStage* stage = layer.stage()) {
            for (int32_t i = 0; i < stage->tileCount(); ++i)
                stage->tileAt(i)->closeLayerFile(&layer);
        }
        layer.setCompiled(false);
        // A failed layer named roads in stage 2 gives "layer roads (stage 2): compile failed" when
        // the layer has no error of its own.
        const QString where = stageIndex < 0 ? QStringLiteral("record table")
                                             : QStringLiteral("stage %1").arg(stageIndex);
        failWrite(QStringLiteral("layer %1 (%2): %3")
                      .arg(layer.name().toQString(), where,
                           layer.lastError().isEmpty() ? QStringLiteral("compile failed")
                                                       : layer.lastError()));
    }
    if (m_progress)
        m_progress->layerFinished(layer, ok);
    return ok;
}

void gdrPyramid::addCommitSteps(gdrFileSetCommit& files) const {
    if (!m_pending)
        return;
    for (const gdrStage* stage : m_stages) {
        // Only layers compiled in this write have staged tile files.
        for (const gdrLayer* layer : stage->freshLayers()) {
            for (int32_t i = 0; i < stage->tileCount(); ++i) {
                const gdrTile* tile = stage->tileAt(i);
                const QString staged =
                    gdrTileFile::localPath(gdrTileFile::pathOf(tile, layer, true));
                const QString final = gdrTileFile::localPath(gdrTileFile::pathOf(tile, layer));
                // A tile the layer no longer reaches must not keep old objects.
                if (files.hasStaged(staged))
                    files.replace(staged, final);
                else if (QFileInfo::exists(final))
                    files.remove(final);
            }
        }
    }
    // The data file replacement is queued after every tile file step.
    files.replace(gdrPathResolver::resolve(m_pending->tempPath.text()),
                  gdrPathResolver::resolve(m_pending->finalPath.text()));
}

bool gdrPyramid::finishCommit() {
    if (!m_pending)
        return false;
    const gdrFilePath finalPath = m_pending->finalPath;
    // The write is complete, so fresh layers are no longer tracked for rollback.
    m_pending.reset();
    for (gdrStage* stage : m_stages)
        stage->forgetFreshLayers();
    // On failure the write itself stands and only the reopen is reported.
    if (!m_dataFile.openRead(finalPath.text()))
        return failWrite(QStringLiteral("cannot open %1 again").arg(finalPath.toQString()));
    return true;
}

void gdrPyramid::handOverDataFile() {
    // Staged files stay on disk and the recorded state is not restored; layers keep their compiled
    // state for the commit to finish.
    m_dataFile.closeFile();
    m_pending.reset();
    for (gdrStage* stage : m_stages)
        stage->forgetFreshLayers();
}

void gdrPyramid::discardDataFile() {
    if (!m_pending)
        return;
    // Moved out first, so m_pending is null during cleanup and a repeated call returns at once.
    const std::unique_ptr<PendingWrite> pending = std::move(m_pending);
    m_dataFile.closeFile();
    gdrFileSetCommit& files = *pending->files;
    files.removeStaged(gdrPathResolver::resolve(pending->tempPath.text()));
    size_t tileIndex = 0;
    for (gdrStage* stage : m_stages) {
        for (gdrLayer* layer : stage->freshLayers()) {
            for (int32_t i = 0; i < stage->tileCount(); ++i) {
                const QString staged =
                    gdrTileFile::localPath(gdrTileFile::pathOf(stage->tileAt(i), layer, true));
                if (files.hasStaged(staged))
                    files.removeStaged(staged);
            }
            // Its objects went with the discarded files.
            layer->setCompiled(false);
        }
        stage->forgetFreshLayers();
        // The bound stops the walk if stages now hold more tiles than were recorded.
        for (int32_t i = 0; i < stage->tileCount() && tileIndex < pending->dataFpos.size(); ++i)
            stage->tileAt(i)->setDataFpos(pending->dataFpos[tileIndex++]);
        for (int32_t i = 0; i < stage->layerCount(); ++i) {
            gdrLayer* layer = stage->layerAt(i);
            // Matched by layer pointer; a layer added after preparing keeps its current block id.
            for (const auto& [known, blockId] : pending->blockIds)
                if (known == layer)
                    layer->setBlockId(blockId);
        }
    }
    if (pending->tablesTouched && m_database) {
        // Their records went with the discarded data file.
        for (int32_t g = 0; g < m_database->groupCount(); ++g) {
            const gdrLayerGroup* group = m_database->groupAt(g);
            for (int32_t i = 0; i < group->layerCount(); ++i)
                if (group->layerAt(i)->isRecordTable())
                    group->layerAt(i)->setCompiled(false);
        }
    }
    // The earlier file name and, when one was open, the earlier stream are restored.
    m_file = pending->previousFile;
    if (pending->previousOpen.hasText())
        m_dataFile.openRead(pending->previousOpen.text());
}

// ---------------------------------------------------------------- description

bool gdrPyramid::readDescription(gdrDescFile& desc) {
    // A missing PYRAMID block is not an error.
    if (!desc.enterBlock(QStringLiteral("PYRAMID")))
        return true;
    gdrDescKeys::readText(desc, QStringLiteral("File"), m_file);
    int32_t numStages = 0;
    desc.readInt(QStringLiteral("NumStages"), numStages);
    if (numStages >= 1) {
        // NumStages counts the root, so a fresh pyramid reading 4 adds min(3, kMaxStages - 1)
        // finer stages.
        const int32_t added = std::min(numStages - 1, kMaxStages - stageCount());
        for (int32_t i = 0; i < added; ++i)
            m_root.addFinerStage();
        // One extent pass gives the chain what a pass per added stage gives.
        m_root.setExtent(0, gdrStage::kWorldSize, 0, gdrStage::kWorldSize);
        // Stage blocks are named by index; a missing block leaves that stage as built.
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
    // The first stage in list order that has layers and holds the scale wins.
    for (gdrStage* stage : m_stages) {
        if (stage->layerCount() > 0 && stage->holdsScale(scale)) {
            chosen = stage;
            break;
        }
    }
    // The previous stage is unloaded even when it is chosen again; with no match there is no
    // current stage and the result is false.
    if (m_current)
        m_current->unload();
    m_current = chosen;
    return chosen != nullptr;
}

int32_t gdrPyramid::collectVisibleLayers(double scale) {
    // -1 when no stage is current.
    return m_current ? m_current->collectVisibleLayers(scale) : -1;
}

gdrLayer* gdrPyramid::firstDrawLayer() {
    return m_current ? m_current->firstDrawLayer() : nullptr;
}

gdrLayer* gdrPyramid::nextDrawLayer() {
    return m_current ? m_current->nextDrawLayer() : nullptr;
}

int32_t gdrPyramid::buildDrawLists(gdrLayerRenderer* renderer) {
    if (!m_current)
        return 0;
    if (m_database) {
        // The placed labels of every group are cleared before the current stage builds its lists.
        for (int32_t i = 0; i < m_database->groupCount(); ++i)
            m_database->groupAt(i)->clearPlacedLabels();
    }
    return m_current->buildDrawLists(renderer);
}

bool gdrPyramid::loadTile(gdrTile* tile, bool rasterData) {
    return m_current && m_current->loadTile(tile, rasterData);
}

bool gdrPyramid::loadRasterData(gdrTile* tile) {
    return m_current && m_current->loadRasterData(tile);
}

bool gdrPyramid::unloadTiles() {
    if (!m_current)
        return false;
    // The current stage stays selected; only its tiles and loaded count are reset.
    m_current->unload();
    m_current->resetLoadedCount();
    return true;
}

void gdrPyramid::unloadStages() {
    for (gdrStage* stage : m_stages)
        stage->unload();
}

// Does nothing without a database.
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
    // -1 for a layer with no database, so it sorts after layers that have a position.
    return database ? database->indexOfGroup(layer->group()) : -1;
}

int32_t layerPosition(const gdrLayer* layer) {
    return layer->group() ? layer->group()->indexOfLayer(layer) : -1;
}

// The larger position first.
int32_t laterFirst(int32_t a, int32_t b) {
    // laterFirst(3, 1) gives -1, so the larger position, 3, comes first.
    return a > b ? -1 : (a < b ? 1 : 0);
}

} // namespace

// Raster layers come first, then layers of later groups, then later layers within a group; layers
// in groups 2 and 0 order the group 2 layer first.
int32_t gdrPyramid::compareDrawOrder(const gdrLayer* a, const gdrLayer* b) {
    if (a->isRaster() != b->isRaster())
        return a->isRaster() ? -1 : 1;
    const int32_t byGroup = laterFirst(groupPosition(a), groupPosition(b));
    return byGroup != 0 ? byGroup : laterFirst(layerPosition(a), layerPosition(b));
}
