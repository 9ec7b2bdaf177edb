/*
 * Builds, owns and describes a group's layers. createLayer makes the layer type for a DataType,
 * adopts it into the owning list, links it to this group and the database, and connects every type
 * except tables to the pyramid's root stage. readDescription and writeDescription carry the group
 * keys and each layer's DataType, so a reader can create the layer before it reads the layer's own
 * keys. The authoring calls pick a type from the file's extension and companion files, then import
 * into a new layer or an existing one.
 */
#include "map/gdrLayerGroup.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "core/gdrFile.h"
#include "core/gdrUtil.h"
#include "map/gdrDatabase.h"
#include "map/gdrDescKeys.h"
#include "map/gdrLayer.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrShapeLayer.h"
#include "map/gdrTableLayer.h"

#include <shapefil.h>

namespace {

// The DataType of a shapefile's shape type; -1 for the types that do not
// import (multipoints and the Z and M variants among them).
int32_t shapeDataType(int shapeType) {
    switch (shapeType) {
    case SHPT_POINT:
        return gdrLayer::kPoints;
    case SHPT_ARC:
        return gdrLayer::kPolylines;
    case SHPT_POLYGON:
        return gdrLayer::kPolygons;
    default:
        return -1;
    }
}

// Takes "roads.shp" and looks for "roads.shx" beside it, giving -1 when that is missing. A
// shapefile that does not open gives 0. Otherwise the header's shape type decides.
int32_t detectShapefile(const gdrFilePath& path) {
    gdrFilePath index(path);
    index.setExtension("shx");
    if (!gdrUtil::fileExists(index.text()))
        return -1;
    SHPHandle shapes = gdrShapeLayer::openShapes(path);
    if (!shapes)
        return 0;
    int entities = 0;
    int shapeType = 0;
    SHPGetInfo(shapes, &entities, &shapeType, nullptr, nullptr);
    // Only the header's shape type is needed, so the handle is closed before that type is mapped.
    SHPClose(shapes);
    return shapeDataType(shapeType);
}

} // namespace

using namespace Qt::StringLiterals;

gdrLayerGroup::gdrLayerGroup() : m_name("Untitled group") {}

gdrLayerGroup::~gdrLayerGroup() {
    deleteLayers();
}

gdrLayer* gdrLayerGroup::makeLayer(int32_t dataType) {
    switch (dataType) {
    case gdrLayer::kTable:
        return new gdrTableLayer();
    case gdrLayer::kPalette:
        return new gdrPaletteLayer();
    case gdrLayer::kPoints:
        return new gdrPointLayer();
    case gdrLayer::kPolylines:
        return new gdrPolylineLayer();
    case gdrLayer::kPolygons:
        return new gdrPolygonLayer();
    case gdrLayer::kElevation:
        return new gdrHeightLayer();
    default:
        return nullptr;
    }
}

gdrLayer* gdrLayerGroup::createLayer(int32_t dataType) {
    markChanged(true);
    gdrLayer* layer = makeLayer(dataType);
    if (!layer || !m_layers.adopt(layer))
        return nullptr;
    layer->setLinks(this, m_database);
    // Without a database no layer is connected, so its stage stays none.
    if (dataType != gdrLayer::kTable && m_database)
        layer->connectStage(&m_database->pyramid().rootStage());
    return layer;
}

bool gdrLayerGroup::deleteLayers() {
    return m_layers.deleteAll();
}

bool gdrLayerGroup::takeLayer(gdrLayer* layer) {
    return m_layers.remove(layer);
}

gdrLayer* gdrLayerGroup::findLayer(const char* name) const {
    // A null name is compared as the empty text; the first layer in list order with that name
    // wins.
    for (gdrLayer* layer : m_layers)
        if (layer->name().equals(name ? name : ""))
            return layer;
    return nullptr;
}

int32_t gdrLayerGroup::stageLayerCount() const {
    const gdrStage* current = m_database ? m_database->pyramid().currentStage() : nullptr;
    if (!current)
        return 0;
    int32_t count = 0;
    for (const gdrLayer* layer : m_layers)
        count += layer->stage() == current ? 1 : 0;
    return count;
}

void gdrLayerGroup::setVisible(bool visible) {
    m_visible = visible;
    markChanged(true);
}

void gdrLayerGroup::markChanged(bool changed) const {
    if (m_database)
        m_database->setChanged(changed);
}

bool gdrLayerGroup::markUncompiled() {
    // Every layer is uncompiled; the result is always true.
    for (gdrLayer* layer : m_layers)
        layer->setCompiled(false);
    return true;
}

bool gdrLayerGroup::readDescription(gdrDescFile& desc) {
    // The old layers go first, so even a description without "DrawObjects" leaves the group empty.
    deleteLayers();
    gdrDescKeys::readText(desc, QStringLiteral("Name"), m_name);
    desc.readBool(QStringLiteral("Visible"), m_visible);
    if (!desc.enterBlock(QStringLiteral("DrawObjects")))
        return false;
    QString blockName;
    // A block with no DataType or an unknown code is skipped, but it is still left so the cursor
    // stays in step for the next block.
    for (bool more = desc.firstBlock(blockName); more; more = desc.nextBlock(blockName)) {
        int32_t dataType = -1;
        if (desc.readInt(QStringLiteral("DataType"), dataType)) {
            // The layer is created before its keys are read, so its links and root stage already
            // exist for readDescription.
            if (gdrLayer* layer = createLayer(dataType))
                layer->readDescription(desc);
        }
        desc.leaveBlock();
    }
    desc.leaveBlock();
    markChanged(true);
    return true;
}

bool gdrLayerGroup::writeDescription(gdrDescFile& desc) const {
    gdrDescKeys::writeText(desc, QStringLiteral("Name"), m_name);
    desc.writeBool(QStringLiteral("Visible"), m_visible);
    if (!desc.createBlock(QStringLiteral("DrawObjects")))
        return false;
    for (gdrLayer* layer : m_layers) {
        // A layer whose block cannot be created is left out of the description without failing the
        // write.
        if (gdrDescKeys::createUniqueBlock(desc, layer->name().toQString())) {
            // DataType comes before the layer's own keys.
            desc.writeInt(QStringLiteral("DataType"), layer->dataType());
            layer->writeDescription(desc);
            desc.leaveBlock();
        }
    }
    desc.leaveBlock();
    return true;
}

// ---------------------------------------------------------------- authoring

int32_t gdrLayerGroup::detectDataType(const char* path) {
    if (!path || !gdrUtil::fileExists(path))
        return -1;
    const gdrFilePath source(path);
    gdrString extension;
    source.extension(extension);
    if (extension.equals("shp"))
        return detectShapefile(source);
    if (extension.equals("dbf"))
        return gdrLayer::kTable;
    // Any other file counts as elevation only when it opens for reading and has an "inf" beside
    // it, e.g. "dem.bin" with "dem.inf".
    gdrFile grid;
    gdrFilePath info(source);
    info.setExtension("inf");
    return grid.openRead(path) && gdrUtil::fileExists(info.text()) ? gdrLayer::kElevation : -1;
}

gdrLayer* gdrLayerGroup::importDataSet(const char* path) {
    // Cleared first so that a successful import leaves no earlier message behind.
    m_importError.clear();
    const QString source = gdrCodec::toUnicode(path ? path : "");
    const int32_t dataType = detectDataType(path);
    // A test greater than 0 turns away both -1 and the 0 of a shapefile that did not open.
    gdrLayer* layer = dataType > 0 ? createLayer(dataType) : nullptr;
    if (!layer) {
        m_importError = u"%1 is no source file of a known kind"_s.arg(source);
        return nullptr;
    }
    if (layer->import(path))
        return layer;
    // The layer's own reason is copied before the layer is destroyed on the next line; a blank
    // reason falls back to the generic text.
    m_importError = layer->lastError().isEmpty() ? u"%1 could not be imported"_s.arg(source)
                                                 : layer->lastError();
    m_layers.destroy(layer);
    return nullptr;
}

bool gdrLayerGroup::reimport(const char* path, gdrLayer* layer) {
    // A type mismatch stops before import runs, so the layer keeps its source and state.
    return layer && detectDataType(path) == layer->dataType() && layer->import(path);
}
