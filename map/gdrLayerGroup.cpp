#include "map/gdrLayerGroup.h"

#include "core/gdrDescFile.h"
#include "map/gdrDatabase.h"
#include "map/gdrDescKeys.h"
#include "map/gdrLayer.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrShapeLayer.h"
#include "map/gdrTableLayer.h"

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
    for (gdrLayer* layer : m_layers)
        layer->setCompiled(false);
    return true;
}

bool gdrLayerGroup::readDescription(gdrDescFile& desc) {
    deleteLayers();
    gdrDescKeys::readText(desc, QStringLiteral("Name"), m_name);
    desc.readBool(QStringLiteral("Visible"), m_visible);
    if (!desc.enterBlock(QStringLiteral("DrawObjects")))
        return false;
    QString blockName;
    for (bool more = desc.firstBlock(blockName); more; more = desc.nextBlock(blockName)) {
        int32_t dataType = -1;
        if (desc.readInt(QStringLiteral("DataType"), dataType)) {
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
        if (gdrDescKeys::createUniqueBlock(desc, layer->name().toQString())) {
            desc.writeInt(QStringLiteral("DataType"), layer->dataType());
            layer->writeDescription(desc);
            desc.leaveBlock();
        }
    }
    desc.leaveBlock();
    return true;
}
