/*
 * Base behaviour of a map layer: its links to a database, a layer group and a pyramid stage, its
 * fields and drawing parameter sets, the compile sequence, a reusable draw list and its
 * description block. Most setters report through markChanged to the database. Compiling runs
 * beginCompile (re-import, open each tile's layer file), compile (here only an error) and
 * endCompile (close tile files, set the compiled flag). The draw list keeps spare items so a
 * rebuilt view reuses storage, and sortDrawList records the build order that recycleDrawList walks
 * back through. failWith keeps only the first error message.
 */
#include "map/gdrLayer.h"

#include "core/gdrDescFile.h"
#include "core/gdrUtil.h"
#include "map/gdrDatabase.h"
#include "map/gdrDescKeys.h"
#include "map/gdrDrawItem.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"

#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

gdrLayer::gdrLayer() : m_name("empty") {}

gdrLayer::~gdrLayer() {
    // The stage stops listing this layer before it is destroyed.
    leaveStage();
}

void gdrLayer::setLinks(gdrLayerGroup* group, gdrDatabase* database) {
    m_group = group;
    m_database = database;
}

// ---------------------------------------------------------------- base slots

const char* gdrLayer::fieldValue(const gdrField* field, const uint8_t* record) const {
    if (!field || !record)
        return nullptr;
    const uint8_t* value = record + field->rowOffset;
    // Non-text fields point straight into the record; text fields hold a little-endian int32 id
    // resolved by the database's text store, null without a database.
    if (field->type != gdrField::kText)
        return reinterpret_cast<const char*>(value);
    return m_database ? m_database->textAt(qFromLittleEndian<int32_t>(value)) : nullptr;
}

bool gdrLayer::release() {
    // The stage is left before the draw list goes.
    leaveStage();
    clearDrawList();
    return true;
}

void gdrLayer::leaveStage() {
    if (m_stage)
        m_stage->disconnectLayer(this);
    m_stage = nullptr;
}

bool gdrLayer::import(const char* path) {
    // A null path re-checks the stored import file instead.
    if (path)
        m_importFname.assign(path);
    if (!gdrUtil::fileExists(m_importFname.text()))
        return failWith(u"source file %1 not found"_s.arg(m_importFname.toQString()));
    // Only an uncompiled layer drops its fields; a compiled one keeps them for the re-import.
    if (!m_compiled) {
        deleteFields();
        m_conditionField = nullptr;
        m_labelField = nullptr;
    }
    m_name = gdrDescKeys::nameToFirstDot(m_importFname.text());
    m_compiled = false;
    markChanged(true);
    return true;
}

// ---------------------------------------------------------------- compiling

bool gdrLayer::beginCompile(gdrBinFile& /*stream*/) {
    // Re-importing the stored file stops the compile when the source is gone.
    if (!import(nullptr))
        return failWith(u"cannot import %1"_s.arg(m_importFname.toQString()));
    if (m_stage) {
        for (int32_t i = 0; i < m_stage->tileCount(); ++i)
            m_stage->tileAt(i)->openLayerFile(this);
    }
    return true;
}

bool gdrLayer::fitsTile(const gdrTileRecords& records) const {
    // An uncompiled layer fits any tile; a compiled one only when its block id indexes the tile's
    // records.
    return !m_compiled || (m_blockId >= 0 && m_blockId < records.entryCount());
}

bool gdrLayer::compile(gdrBinFile& /*stream*/) {
    return failWith(u"layers of type %1 cannot be compiled"_s.arg(dataType()));
}

bool gdrLayer::endCompile(gdrBinFile& /*stream*/) {
    bool written = true;
    if (m_stage) {
        for (int32_t i = 0; i < m_stage->tileCount(); ++i)
            written = m_stage->tileAt(i)->closeLayerFile(this) && written;
    }
    if (!written)
        failWith(u"tile files of stage %1 could not be written"_s.arg(m_stage->index()));
    m_compiled = written;
    markChanged(true);
    // A null name re-resolves the stored names against the current fields; a name no field has is
    // blanked.
    setConditionField(nullptr);
    setLabelField(nullptr);
    return written;
}

bool gdrLayer::failWith(const QString& reason) {
    // Later failures leave the first reason in place.
    if (m_lastError.isEmpty())
        m_lastError = reason;
    return false;
}

// ---------------------------------------------------------------- stage and range

bool gdrLayer::connectStage(gdrStage* stage) {
    if (!m_database || !stage)
        return false;
    // Connecting the stage already held changes nothing.
    if (m_stage == stage)
        return true;
    leaveStage();
    m_compiled = false;
    markChanged(true);
    stage->connectLayer(this);
    m_stage = stage;
    // A new stage resets the layer's scale range to the stage's and clears the compiled flag.
    m_minScale = stage->minScale();
    m_maxScale = stage->maxScale();
    markChanged(true);
    return true;
}

bool gdrLayer::disconnectStage() {
    if (!m_database)
        return false;
    leaveStage();
    m_compiled = false;
    markChanged(true);
    return true;
}

void gdrLayer::forgetStage(const gdrStage* stage) {
    // Acts only when this is the layer's stage and, unlike leaveStage, does not call the stage
    // back.
    if (!stage || m_stage != stage)
        return;
    m_stage = nullptr;
    m_compiled = false;
    clearDrawList();
    markChanged(true);
}

bool gdrLayer::isVisibleAtScale(double scale) const {
    // Without a stage the layer is never visible; otherwise both ranges must hold the scale.
    return m_stage && m_stage->holdsScale(scale) && holdsScale(scale);
}

void gdrLayer::setScaleRange(double minScale, double maxScale) {
    if (m_stage) {
        // Narrowed to the stage: stage 1000 .. 50000 and request 500 .. 100000 give 1000 .. 50000.
        minScale = std::max(minScale, m_stage->minScale());
        maxScale = std::min(maxScale, m_stage->maxScale());
    }
    m_minScale = minScale;
    m_maxScale = maxScale;
    markChanged(true);
}

void gdrLayer::setVisible(bool visible) {
    m_visible = visible;
    markChanged(true);
}

void gdrLayer::setCompiled(bool compiled) {
    m_compiled = compiled;
    markChanged(true);
}

void gdrLayer::markChanged(bool changed) const {
    if (m_database)
        m_database->setChanged(changed);
}

// ---------------------------------------------------------------- fields

gdrField* gdrLayer::newField() {
    return m_fields.appendNew();
}

void gdrLayer::deleteFields() {
    m_conditionField = nullptr;
    m_labelField = nullptr;
    m_fields.deleteAll();
}

gdrField* gdrLayer::findField(const char* name) const {
    if (!name || !*name)
        return nullptr;
    for (gdrField* field : m_fields)
        if (field->name.equals(name))
            return field;
    return nullptr;
}

bool gdrLayer::setLinkedField(const char* name, gdrString& storedName, gdrField*& link) {
    // The same name again returns false with nothing changed; a null name only re-resolves the
    // stored one.
    if (name) {
        if (storedName.equals(name))
            return false;
        storedName.assign(name);
    }
    link = findField(storedName.text());
    // An unknown name is not kept, so the stored name and link agree.
    if (!link)
        storedName.assign("");
    markChanged(true);
    return true;
}

bool gdrLayer::setConditionField(const char* name) {
    return setLinkedField(name, m_conditionFieldName, m_conditionField);
}

bool gdrLayer::setLabelField(const char* name) {
    return setLinkedField(name, m_labelFieldName, m_labelField);
}

// ---------------------------------------------------------------- drawing parameter sets

gdrDrawPara* gdrLayer::newDrawPara() {
    auto* para = new gdrDrawPara();
    para->setOwner(this);
    // Null when the list does not take the set.
    return m_drawParas.adopt(para) ? para : nullptr;
}

bool gdrLayer::removeDrawPara(gdrDrawPara* para) {
    // The last remaining set is never removed, yet the call reports true.
    if (m_drawParas.count() == 1)
        return true;
    return m_drawParas.destroy(para);
}

gdrDrawPara* gdrLayer::drawParaFor(const char* value) const {
    // The first set whose condition equals the value wins, else the last set with an empty
    // condition; a null or empty value always ends with that default, since empty conditions never
    // take the second branch.
    gdrDrawPara* lastDefault = nullptr;
    for (gdrDrawPara* para : m_drawParas) {
        if (para->condValue().isEmpty())
            lastDefault = para;
        else if (para->condValue().equals(value ? value : ""))
            return para;
    }
    return lastDefault;
}

// ---------------------------------------------------------------- draw list

void gdrLayer::sortDrawList(int32_t (*compare)(const gdrDrawItem*, const gdrDrawItem*)) {
    // The build order is taken before sorting so recycling can follow it.
    m_buildOrder.clear();
    for (gdrDrawItem* item = m_drawList.first(); item; item = m_drawList.next())
        m_buildOrder.push_back(item);
    m_drawList.sort(compare);
}

gdrDrawItem& gdrLayer::spareDrawItem() {
    // At most one spare is made here; the caller fills it and appendSpareDrawItem moves it into
    // the list.
    if (m_spareItems.empty())
        m_spareItems.push_back(std::make_unique<gdrDrawItem>());
    return *m_spareItems.back();
}

void gdrLayer::appendSpareDrawItem() {
    if (m_spareItems.empty())
        return;
    // An added item makes the recorded build order stale.
    m_buildOrder.clear();
    // adopt deletes the item when the list cannot grow.
    m_drawList.adopt(m_spareItems.back().release());
    m_spareItems.pop_back();
}

bool gdrLayer::clearDrawList() {
    m_buildOrder.clear();
    // Spare items are freed as well, not only the listed ones.
    m_spareItems.clear();
    return m_drawList.deleteAll();
}

void gdrLayer::recycleDrawList() {
    // Last first, so that the next build fills the items in the order the
    // last build made them (before a sort): a view drawn again gives each
    // object the storage it had.
    const bool sorted = !m_buildOrder.empty();
    for (int32_t i = m_drawList.count() - 1; i >= 0; --i) {
        gdrDrawItem* item = sorted ? m_buildOrder[size_t(i)] : m_drawList.at(i);
        item->recycle();
        m_spareItems.emplace_back(item);
    }
    m_buildOrder.clear();
    m_drawList.clear();
}

// ---------------------------------------------------------------- tiles

gdrTile* gdrLayer::firstLoadedTile() {
    return m_stage ? m_stage->firstLoadedTile() : nullptr;
}

gdrTile* gdrLayer::nextLoadedTile() {
    return m_stage ? m_stage->nextLoadedTile() : nullptr;
}

int32_t gdrLayer::tilesInRect(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                              gdrPtrVector<gdrTile>& out) const {
    if (!m_stage || m_stage->dim() <= 0)
        return 0;
    // Positions are 24-bit fractions of the grid: p = 0x800000 with d = 4 gives (0x800000 * 4) >>
    // 24 = 2; p of 2^24 or more falls in cell 3.
    const uint64_t d = uint64_t(m_stage->dim());
    // Rows and columns past the grid fall into its last row and column.
    const auto cell = [d](uint32_t p) { return std::min((uint64_t(p) * d) >> 24, d - 1); };
    // Tiles already in out before this call, the only ones a duplicate check needs.
    const int32_t held = out.count();
    for (uint64_t r = cell(y0); r <= cell(y1); ++r) {
        for (uint64_t c = cell(x0); c <= cell(x1); ++c) {
            gdrTile* tile = m_stage->cellTile(int32_t(r * d + c));
            // Cells of one call are distinct; only tiles listed before can repeat.
            if (tile && !std::count(out.begin(), out.begin() + held, tile))
                out.append(tile);
        }
    }
    // 1 after any scan, even one that added nothing; 0 only without a usable stage.
    return 1;
}

// ---------------------------------------------------------------- labels and texts

void gdrLayer::clearPlacedLabels() {
    // Placed labels live in the group, so layers of one group share them; without a group nothing
    // is recorded.
    if (m_group)
        m_group->clearPlacedLabels();
}

void gdrLayer::addPlacedLabel(const char* text) {
    if (m_group)
        m_group->addPlacedLabel(text ? text : "");
}

bool gdrLayer::isLabelPlaced(const char* text) const {
    return m_group && m_group->isLabelPlaced(text ? text : "");
}

int32_t gdrLayer::internText(const char* text) const {
    // -1 without a database, as in textId.
    return m_database ? m_database->internText(text) : -1;
}

int32_t gdrLayer::textId(const char* text) const {
    return m_database ? m_database->textId(text) : -1;
}

// ---------------------------------------------------------------- description

bool gdrLayer::readDescription(gdrDescFile& desc) {
    int32_t stageIndex = -1;
    // The stage is connected first, because connectStage resets the compiled flag and scale range
    // that the keys below then overwrite.
    if (desc.readInt(QStringLiteral("ConnectedStageIndex"), stageIndex) && m_database) {
        if (gdrStage* stage = m_database->pyramid().stageAt(stageIndex))
            connectStage(stage);
    }
    if (gdrDescKeys::readText(desc, QStringLiteral("ImportFname"), m_importFname))
        m_name = gdrDescKeys::nameToFirstDot(m_importFname.text());
    desc.readBool(QStringLiteral("Visible"), m_visible);
    desc.readBool(QStringLiteral("IsCompiled"), m_compiled);
    desc.readInt(QStringLiteral("BlockID"), m_blockId);
    desc.readDouble(QStringLiteral("MinScale"), m_minScale);
    gdrDescKeys::readScale(desc, QStringLiteral("MaxScale"), m_maxScale);

    // The fields are replaced wholly, not merged.
    deleteFields();
    if (desc.enterBlock(QStringLiteral("Fields"))) {
        QString blockName;
        // Each child block becomes a field named after the block; firstBlock and nextBlock enter
        // each child, which is left here.
        for (bool more = desc.firstBlock(blockName); more; more = desc.nextBlock(blockName)) {
            gdrField* field = newField();
            field->name.assignQString(blockName);
            field->readDescription(desc);
            desc.leaveBlock();
        }
        desc.leaveBlock();
    }
    // The links are resolved afresh: the old fields are gone.
    gdrDescKeys::readText(desc, QStringLiteral("ConditionFieldName"), m_conditionFieldName);
    gdrDescKeys::readText(desc, QStringLiteral("LabelFieldName"), m_labelFieldName);
    m_conditionField = findField(m_conditionFieldName.text());
    m_labelField = findField(m_labelFieldName.text());

    if (desc.enterBlock(QStringLiteral("DrawParas"))) {
        QString blockName;
        for (bool more = desc.firstBlock(blockName); more; more = desc.nextBlock(blockName)) {
            // Sets are appended to those the layer already has.
            if (gdrDrawPara* para = newDrawPara())
                para->readDescription(desc);
            desc.leaveBlock();
        }
        desc.leaveBlock();
    }
    markChanged(true);
    return true;
}

bool gdrLayer::writeDescription(gdrDescFile& desc) {
    // -1 when there is no stage or no database.
    const int32_t stageIndex =
        m_database && m_stage ? m_database->pyramid().indexOfStage(m_stage) : -1;
    desc.writeInt(QStringLiteral("ConnectedStageIndex"), stageIndex);
    desc.writeInt(QStringLiteral("DataSourceType"), dataType());
    // Only the file name of the import path is written.
    gdrDescKeys::writeText(desc, QStringLiteral("ImportFname"),
                           gdrDescKeys::fileName(m_importFname.text()));
    desc.writeBool(QStringLiteral("Visible"), m_visible);
    desc.writeBool(QStringLiteral("IsCompiled"), m_compiled);
    desc.writeInt(QStringLiteral("BlockID"), m_blockId);
    desc.writeDouble(QStringLiteral("MinScale"), m_minScale);
    // Written as text by scaleToText, read back by readScale.
    desc.writeString(QStringLiteral("MaxScale"), gdrDescKeys::scaleToText(m_maxScale));

    if (desc.createBlock(QStringLiteral("Fields"))) {
        for (const gdrField* field : m_fields) {
            // The field's own "Name" key carries the name; the block name
            // only has to be free.
            if (gdrDescKeys::createUniqueBlock(desc, field->name.toQString())) {
                field->writeDescription(desc);
                desc.leaveBlock();
            }
        }
        desc.leaveBlock();
    }
    gdrDescKeys::writeText(desc, QStringLiteral("ConditionFieldName"), m_conditionFieldName);
    gdrDescKeys::writeText(desc, QStringLiteral("LabelFieldName"), m_labelFieldName);

    if (desc.createBlock(QStringLiteral("DrawParas"))) {
        for (int32_t i = 0; i < m_drawParas.count(); ++i) {
            // Blocks are named by position 0, 1, ...; reading ignores the names and keeps only
            // their order.
            if (desc.createBlock(QString::number(i))) {
                m_drawParas.at(i)->writeDescription(desc);
                desc.leaveBlock();
            }
        }
        desc.leaveBlock();
    }
    return true;
}
