#pragma once

#include "core/gdrFilePath.h"
#include "core/gdrPtrVector.h"
#include "core/gdrString.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class gdrBinFile;
class gdrDatabase;
class gdrDescFile;
class gdrDrawItem;
class gdrDrawPara;
class gdrField;
class gdrLayerGroup;
class gdrStage;
class gdrLayerRenderer;
class gdrTile;
class gdrTileRecords;

// The base of every map layer: a named set of objects of one kind with its
// fields, drawing parameter sets, pyramid stage, scale range and draw list.
// The layer types override the virtual operations; the group creates them
// by their DataType.
class gdrLayer {
public:
    // DataType codes.
    static constexpr int32_t kTable = 2;
    static constexpr int32_t kPalette = 4;
    static constexpr int32_t kPoints = 5;
    static constexpr int32_t kPolylines = 6;
    static constexpr int32_t kPolygons = 7;
    static constexpr int32_t kElevation = 8;
    static constexpr double kNoLimit = 1e308;

    gdrLayer();
    gdrLayer(const gdrLayer&) = delete;
    gdrLayer& operator=(const gdrLayer&) = delete;

    // --- virtual operations, in slot order ---
    // The value of a field in an object or record: Type 0 the pool text at
    // the 32-bit offset stored at RowOffset (none without a database), any
    // other Type the bytes at RowOffset.
    virtual const char* fieldValue(const gdrField* field, const uint8_t* record) const;
    // Leaves the stage's layer list and empties the draw list; true.
    virtual bool release();
    // Leaves the stage; deletes the draw items, drawing parameter sets and fields.
    virtual ~gdrLayer();
    virtual int32_t dataType() const { return -1; }
    // The layer keys into the cursor's block; true.
    virtual bool writeDescription(gdrDescFile& desc);
    // The layer keys of the cursor's block; true.
    virtual bool readDescription(gdrDescFile& desc);
    virtual bool isVector() const { return false; }
    virtual bool isRaster() const { return false; }
    virtual bool isRecordTable() const { return false; }
    // The compile contract, driven by the pyramid's data-file writer: after
    // a successful beginCompile, compile and then endCompile always run (so
    // a type can release what beginCompile took); the layer counts as
    // compiled only when all three succeeded. A failing step says why
    // through failWith.
    // Re-imports the source (false when that fails) and arms every tile of
    // the connected stage for this layer: a tile's file is created when the
    // layer first writes to it.
    virtual bool beginCompile(gdrBinFile& stream);
    // Builds the layer's objects into the tiles; the base has none to build.
    virtual bool compile(gdrBinFile& stream);
    // Every tile finishes this layer's file; the layer becomes compiled and
    // its condition and label fields are resolved again. False when a tile
    // file could not be written completely.
    virtual bool endCompile(gdrBinFile& stream);
    // Checks the source file (path, or the stored one when null): false when
    // it does not exist; an uncompiled layer forgets its fields; Name becomes
    // the file name up to its first dot and the layer is uncompiled.
    virtual bool import(const char* path);
    // The frame's draw list from the loaded tiles; its size.
    virtual int32_t buildDrawList(gdrLayerRenderer* /*renderer*/) { return 0; }
    // Queues the draw list into the renderer's pass lists.
    virtual int32_t draw(gdrLayerRenderer* /*renderer*/) { return 0; }
    // Places the labels of the draw list in the renderer's label mask.
    virtual int32_t drawLabels(gdrLayerRenderer* /*renderer*/) { return 0; }
    virtual int32_t objectCount() const { return 0; }
    // Whether a tile's records agree with this compiled layer's
    // description: its BlockID has an index entry. A tile that disagrees is
    // read as damaged, not drawn as empty.
    virtual bool fitsTile(const gdrTileRecords& records) const;

    // --- links and names ---
    // Set by the group that creates the layer.
    void setLinks(gdrLayerGroup* group, gdrDatabase* database);
    gdrDatabase* database() const { return m_database; }
    gdrLayerGroup* group() const { return m_group; }
    const gdrString& name() const { return m_name; }
    void setName(const char* name) { m_name.assign(name ? name : ""); }
    const gdrFilePath& importFileName() const { return m_importFname; }
    // Where the source lies now (an authoring tool finds the file a
    // description names); Name and the compiled state stay.
    void setImportFileName(const char* path) { m_importFname.assign(path ? path : ""); }

    // --- stage and range ---
    gdrStage* stage() const { return m_stage; }
    bool connectStage(gdrStage* stage);
    bool disconnectStage();
    // Called by a stage that drops its layers or goes away: the link goes
    // (no data of that stage can be drawn) and the layer is uncompiled.
    void forgetStage(const gdrStage* stage);
    // Connected, and both the stage's and the layer's range hold the scale.
    bool isVisibleAtScale(double scale) const;
    bool holdsScale(double scale) const { return m_minScale <= scale && scale < m_maxScale; }
    // Clamped to the stage's range when connected.
    void setScaleRange(double minScale, double maxScale);
    double minScale() const { return m_minScale; }
    double maxScale() const { return m_maxScale; }

    // --- switches ---
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    bool isCompiled() const { return m_compiled; }
    void setCompiled(bool compiled);
    void markChanged(bool changed) const;
    int32_t blockId() const { return m_blockId; }
    void setBlockId(int32_t blockId) { m_blockId = blockId; }
    int32_t recordCount() const { return m_numRecords; }
    void setRecordCount(int32_t count) { m_numRecords = count; }
    // Why the last import or compile step failed (the compile driver
    // clears it before a layer compiles).
    const QString& lastError() const { return m_lastError; }
    void clearLastError() { m_lastError.clear(); }

    // --- fields ---
    gdrField* newField();
    void deleteFields();
    // First field of that name; none for an empty name.
    gdrField* findField(const char* name) const;
    int32_t fieldCount() const { return m_fields.count(); }
    gdrField* fieldAt(int32_t index) const { return m_fields.at(index); }
    gdrField* conditionField() const { return m_conditionField; }
    gdrField* labelField() const { return m_labelField; }
    const gdrString& conditionFieldName() const { return m_conditionFieldName; }
    const gdrString& labelFieldName() const { return m_labelFieldName; }
    // With a name: false when it is the stored one; else stored. Then the
    // stored name is resolved among the fields (an unknown name is
    // forgotten); with none, only re-resolved. True.
    bool setConditionField(const char* name);
    bool setLabelField(const char* name);

    // --- drawing parameter sets ---
    gdrDrawPara* newDrawPara();
    // The last set is kept (true); a set not in the list gives false.
    bool removeDrawPara(gdrDrawPara* para);
    // The first set whose non-empty CondValue equals the text, else the last
    // set with an empty CondValue, else none.
    gdrDrawPara* drawParaFor(const char* value) const;
    int32_t drawParaCount() const { return m_drawParas.count(); }
    gdrDrawPara* drawParaAt(int32_t index) const { return m_drawParas.at(index); }

    // --- draw list ---
    // The item a draw list build fills next: a recycled one (see
    // recycleDrawList) or a new one; it stays the layer's until
    // appendSpareDrawItem moves it into the draw list.
    gdrDrawItem& spareDrawItem();
    void appendSpareDrawItem();
    gdrDrawItem* firstDrawItem() { return m_drawList.first(); }
    gdrDrawItem* nextDrawItem() { return m_drawList.next(); }
    int32_t drawItemCount() const { return m_drawList.count(); }
    void sortDrawList(int32_t (*compare)(const gdrDrawItem*, const gdrDrawItem*));
    bool clearDrawList();
    // Empties the draw list but keeps its items, with their geometries'
    // storage, for the next build: frame after frame the items are filled
    // again rather than freed and made anew.
    void recycleDrawList();

    // --- tiles of the connected stage ---
    gdrTile* firstLoadedTile();
    gdrTile* nextLoadedTile();
    // Appends the tiles of the cells covering the world-grid rectangle, each
    // once; 0 without a stage, else 1.
    int32_t tilesInRect(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                        gdrPtrVector<gdrTile>& out) const;

    // --- labels placed in this frame (kept by the group) ---
    void clearPlacedLabels();
    void addPlacedLabel(const char* text);
    bool isLabelPlaced(const char* text) const;

    // --- texts of the application pool; -1 without a database or pool ---
    int32_t internText(const char* text) const;
    int32_t textId(const char* text) const;

protected:
    // Records why an import or compile step failed (the first reason
    // since the error was cleared wins) and returns false.
    bool failWith(const QString& reason);

private:
    bool setLinkedField(const char* name, gdrString& storedName, gdrField*& link);
    void leaveStage();

    gdrDatabase* m_database = nullptr;
    gdrLayerGroup* m_group = nullptr;
    gdrStage* m_stage = nullptr;
    gdrOwningPtrVector<gdrDrawPara> m_drawParas;
    bool m_compiled = false;
    gdrFilePath m_importFname;
    gdrOwningPtrVector<gdrField> m_fields;
    gdrString m_name;
    int32_t m_blockId = -1;
    gdrOwningPtrVector<gdrDrawItem> m_drawList;
    // Items of past draw lists for the next build; the last one is filled next.
    std::vector<std::unique_ptr<gdrDrawItem>> m_spareItems;
    // The draw list's items in the order they were appended, kept by a sort
    // until the list changes again.
    std::vector<gdrDrawItem*> m_buildOrder;
    int32_t m_numRecords = 0;
    double m_minScale = 0;
    double m_maxScale = kNoLimit;
    gdrField* m_conditionField = nullptr;
    gdrField* m_labelField = nullptr;
    gdrString m_conditionFieldName;
    gdrString m_labelFieldName;
    bool m_visible = true;
    QString m_lastError;
};
