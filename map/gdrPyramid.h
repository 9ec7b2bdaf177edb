#pragma once

#include "core/gdrFile.h"
#include "core/gdrFilePath.h"
#include "core/gdrPtrVector.h"
#include "map/gdrStage.h"
#include "map/gdrTileCache.h"
#include "map/gdrTileFile.h"

#include <QString>

#include <cstdint>
#include <memory>

class gdrCompileProgress;
class gdrDatabase;
class gdrFileSetCommit;
class gdrDescFile;
class gdrLayer;
class gdrLayerRenderer;
class gdrTile;

// The 48-byte header of a map data file (little-endian).
struct gdrDataFileHeader {
    static constexpr int32_t kSize = 48;
    static constexpr int32_t kKind = 19631975;

    int32_t kind = kKind;
    int32_t reserved = 0;
    int64_t firstTileBlock = -1; // 48 in a written file
    int64_t dataEnd = -1;
    int64_t dataEndCopy = -1;
    int32_t reservedTail[4] = {};

    void encode(uint8_t out[kSize]) const;
    void decode(const uint8_t in[kSize]);
};

// The tile pyramid: the stages from coarse to fine with the root embedded,
// the stage chosen for the view's scale, the open data-file stream, the
// data-file header and the cache of the tile records read from it.
class gdrPyramid {
public:
    // Stages beyond this are not built (stage 9 has 262,144 tiles already).
    static constexpr int32_t kMaxStages = 10;

    gdrPyramid();
    gdrPyramid(const gdrPyramid&) = delete;
    gdrPyramid& operator=(const gdrPyramid&) = delete;
    ~gdrPyramid();

    // Closes the data file and cuts the pyramid back to its root stage (one
    // tile over the world); reset also binds it to the database.
    bool reset(gdrDatabase* database);
    bool clear();
    void initRoot();
    // One more stage at the end of the chain; the whole chain gets the world
    // extent again.
    bool addStage();

    // Opens the data file for reading, cuts the pyramid back to its root and
    // reads the header (its values are not used). False, with nothing
    // changed, when the file does not open.
    bool openDataFile(const char* path);
    void closeDataFile() { m_dataFile.closeFile(); }
    gdrBinFile& dataFile() { return m_dataFile; }
    // Forgotten whenever another data file is opened or written.
    gdrTileCache& tileCache() { return m_tileCache; }
    const gdrDataFileHeader& header() const { return m_header; }
    const gdrFilePath& file() const { return m_file; }
    void setFile(const char* path) { m_file.assign(path ? path : ""); }

    // --- writing the data file ---
    // Writes the data file at path and puts it in place through a commit of
    // its own ("<path>_commit"): prepare, then commit (or discard when that
    // fails before its journal). Afterwards the stream is open for reading
    // on the new file, the tiles are not loaded and their DataFPOS values
    // describe it. False, with the old data file, its tile files, the
    // tiles' DataFPOS and the layers' BlockIDs as they were, when any step
    // fails; writeError says which. The layers compiled by a failed write
    // are left uncompiled.
    bool writeDataFile(const char* path, bool bigEndian);
    // Writes the new data file under a temporary name ("<path>_new") and
    // the tile files of the layers it compiles under their staged names,
    // each made anew through files, which must outlive the write; the tile
    // directory is made with the first tile file and must not be a link or
    // anything but a directory. The stream is open for reading on the new
    // file until finishCommit, handOverDataFile or discardDataFile.
    bool prepareDataFile(gdrFileSetCommit& files, const char* path, bool bigEndian);
    // The commit a prepared write stages its files through; none when no
    // write is prepared (tile files are then not written).
    gdrFileSetCommit* stagedSet() const;
    // The steps that put a prepared write in place: the staged tile files
    // (the tile files of tiles a layer no longer reaches go), then the
    // data file.
    void addCommitSteps(gdrFileSetCommit& files) const;
    // Once those steps are done: forgets the prepared write and opens the
    // new data file for reading.
    bool finishCommit();
    // Forgets a prepared write whose files a commit under way owns now
    // (they stay); the stream closes.
    void handOverDataFile();
    // Gives up a prepared write: removes its files and restores the state
    // from before it, with the old data file open again.
    void discardDataFile();
    // Why the last write failed; empty after one that succeeded.
    const QString& writeError() const { return m_writeError; }
    // Records why the write fails (the first reason wins); false.
    bool failWrite(const QString& reason);
    // Runs a layer's compile contract (beginCompile, compile, endCompile) and
    // tells the observer; a failure makes the layer uncompiled and the write
    // fail with the layer's reason.
    bool compileLayer(gdrLayer& layer, gdrBinFile& stream, int32_t stageIndex);
    // The observer of writes (the caller keeps ownership; none by default).
    void setCompileProgress(gdrCompileProgress* progress) { m_progress = progress; }
    gdrCompileProgress* compileProgress() const { return m_progress; }
    // Bounds the tile files open at once while layers compile.
    gdrTileFileBudget& tileFileBudget() { return m_tileFileBudget; }

    // Block "PYRAMID": "File", "NumStages" (at most kMaxStages are built) and
    // one child block per stage named by its index; nothing when absent.
    bool readDescription(gdrDescFile& desc);
    bool writeDescription(gdrDescFile& desc) const;

    // The first stage with a connected layer whose range holds the scale
    // becomes current; the previous current stage unloads first, also when
    // chosen again. False, none current, when no stage fits.
    bool selectStage(double scale);
    gdrStage* currentStage() const { return m_current; }

    // The current stage's draw-order list for the renderer's scale: its
    // length, -1 without a current stage.
    int32_t collectVisibleLayers(double scale);
    gdrLayer* firstDrawLayer();
    gdrLayer* nextDrawLayer();
    // Empties every group's placed labels, then each layer of the draw
    // order builds its draw list; the sum of their results.
    int32_t buildDrawLists(gdrLayerRenderer* renderer);

    // Loads a tile of the current stage (gdrStage::loadTile); false without one.
    bool loadTile(gdrTile* tile, bool rasterData = true);
    bool loadRasterData(gdrTile* tile);
    // The current stage unloads and its counters become 0; false without one.
    bool unloadTiles();
    // Every stage unloads.
    void unloadStages();
    void setDataOk(bool ok) const;
    // Of the current stage; -1 without one.
    int32_t loadedCount() const;
    int32_t loadedTileCount() const;

    // --- stages ---
    gdrStage& rootStage() { return m_root; }
    int32_t stageCount() const { return m_stages.count(); }
    gdrStage* stageAt(int32_t index) const;
    int32_t indexOfStage(const gdrStage* stage) const { return m_stages.indexOf(stage); }
    // Called by a stage that gets a finer one, and by a stage that goes.
    bool appendStage(gdrStage* stage);
    void forgetStage(const gdrStage* stage);

    gdrDatabase* database() const { return m_database; }

    // Drawing order of two layers: rasters first, then the later group and
    // within a group the later layer first (so the first layer of the first
    // group is drawn last, on top).
    static int32_t compareDrawOrder(const gdrLayer* a, const gdrLayer* b);

private:
    struct PendingWrite;

    void cutToRoot();
    bool writePending(PendingWrite& pending, bool bigEndian);
    bool compileRecordTables(gdrBinFile& stream);

    // Declared before the root: stages leave the list while the root's
    // chain is deleted, and tile files leave the budget.
    gdrPtrVector<gdrStage> m_stages;
    gdrTileFileBudget m_tileFileBudget;
    gdrStage m_root;
    gdrBinFile m_dataFile;
    gdrTileCache m_tileCache;
    gdrFilePath m_file;
    gdrStage* m_current = nullptr;
    gdrDatabase* m_database = nullptr;
    gdrDataFileHeader m_header;
    gdrCompileProgress* m_progress = nullptr;
    std::unique_ptr<PendingWrite> m_pending;
    QString m_writeError;
};
