/*
 * Compiles shapefile point, line and area shapes, with the texts of the dBase table beside them,
 * into tile records, and builds, draws and labels items from those records. import checks the
 * shape type and makes the fields: one pool-offset text field per dBase column, then "GEOM".
 * beginCompile opens the shapes and the table, and compile walks both in step: it interns each
 * record's texts, checks that the coordinates are degrees, and hands each shape to the subclass's
 * compileShape, which turns it into grid coordinates and writes one object per tile through
 * writeObject; endCompile closes both sources. For drawing, buildDrawList turns the objects of the
 * loaded tiles into draw items through the subclass's fillDrawItem, draw queues them per active
 * draw para, and drawLabels places each label text once through the subclass's placeLabel. Points
 * try eight spots around the icon, polylines turn their label along a long enough chord, and
 * polygons search a grid of spots inside the area.
 */
#include "map/gdrShapeLayer.h"

#include "core/gdrFilePath.h"
#include "core/gdrPathResolver.h"
#include "core/gdrRegularFile.h"
#include "map/gdrClipPolygon.h"
#include "map/gdrDrawItem.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrLayerRenderer.h"
#include "map/gdrShapeObject.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"
#include "map/gdrTileRecords.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// Both axes map onto the same grid range, so a degree of latitude gets twice the steps of a degree
// of longitude; longitude 0 gives (0 + 180) * 46603.375 = 8388607.5, which gridCoordinate
// truncates to 8388607.
constexpr double kXPerDegree = 46603.375; // (2^24 - 1) / 360
constexpr double kYPerDegree = 93206.75;  // (2^24 - 1) / 180
constexpr double kDegreesPerRadian = 57.29577951308232;

// The value always goes out as four little-endian bytes, whatever the host order, which matches
// the index and tile reading side.
void appendInt32(std::vector<uint8_t>& out, int32_t value) {
    // resize + store rather than insert: GCC 12 warns falsely on small inserts
    const size_t at = out.size();
    out.resize(at + 4);
    qToLittleEndian<int32_t>(value, out.data() + at);
}

// One part of an object's geometry: vertex count, bounds, vertices.
void appendPart(std::vector<uint8_t>& out, const uint32_t* xy, int32_t vertices, uint32_t minX,
                uint32_t maxX, uint32_t minY, uint32_t maxY) {
    // Layout of a part: the int32 vertex count, the bounds in the order minX, maxX, minY, maxY
    // (not as two corners), then 2 * vertices coordinates interleaved x, y; grid values keep their
    // bit pattern through the int32 cast.
    appendInt32(out, vertices);
    for (uint32_t bound : {minX, maxX, minY, maxY})
        appendInt32(out, int32_t(bound));
    // The count is doubled in int64 so that a large vertex count cannot overflow int32 here; xy
    // must hold 2 * vertices values.
    for (int64_t i = 0; i < 2 * int64_t(vertices); ++i)
        appendInt32(out, int32_t(xy[i]));
}

// Fills the draw item of a line or area object, projected by the renderer
// into the item's polygon; false when the object is damaged or nothing of it
// is visible.
using ShapeProjection = bool (gdrLayerRenderer::*)(const gdrShapeParts&, gdrClipPolygon&) const;
bool fillProjectedItem(const gdrLayerRenderer& renderer, ShapeProjection project,
                       const gdrField& geometry, const uint8_t* object, int32_t size,
                       gdrDrawItem& item) {
    // The parts are read from the object's bytes bounded by size; failure means the object is
    // damaged, and the item keeps whatever it held.
    gdrShapeParts parts;
    if (!gdrShapeObject::parts(geometry, object, size, parts))
        return false;
    // The line and area layers give their items no other geometry.
    if (!item.geometry)
        item.geometry = std::make_unique<gdrClipPolygon>();
    if (!(renderer.*project)(parts, static_cast<gdrClipPolygon&>(*item.geometry)))
        return false;
    item.object = object;
    item.objectSize = size;
    // Assignment, not OR, drops any flag left on the item, such as LabelPlaced; SymbolDrawn lets
    // the item pass draw's drawsFlaggedOnly filter.
    item.flags = gdrDrawItem::SymbolDrawn;
    return true;
}

uint32_t gridCoordinate(double value) {
    // Truncates toward zero, then holds the value to 0 .. kWorldMax; latitude -90 gives 180 *
    // 93206.75 = 16777215 before the clamp, latitude 90 gives 0, so north is at the top.
    return uint32_t(std::clamp(std::trunc(value), 0.0, double(gdrShapeLayer::kWorldMax)));
}

// Degrees a coordinate may lie past the world's edge through rounding.
constexpr double kWorldTolerance = 1e-6;

// True when every vertex lies within ±180 by ±90 degrees plus the tolerance; 180.0000005 passes,
// 181 fails and compile stops with an error that names the shape.
bool isInWorld(const SHPObject& shape) {
    if (shape.nVertices > 0 && (!shape.padfX || !shape.padfY))
        return true; // nothing to read: the shape writes nothing
    for (int32_t v = 0; v < shape.nVertices; ++v) {
        // Not a number is damage, not another coordinate system.
        if (std::abs(shape.padfX[v]) > 180 + kWorldTolerance ||
            std::abs(shape.padfY[v]) > 90 + kWorldTolerance)
            return false;
    }
    return true;
}

bool isText(const gdrField& field) {
    // Only these fields get a pool offset in internTexts and a slot in writeObject.
    return field.dbType == gdrField::kColumn && field.type == gdrField::kText;
}

bool isGeometry(const gdrField& field) {
    return field.dbType == gdrField::kGeometry;
}

bool sameText(const char* a, const char* b) {
    // A null text counts as empty, so a missing field text equals an empty condition value.
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

} // namespace

// ---------------------------------------------------------------- conversions

bool gdrShapeLayer::toWorld(double longitude, double latitude, uint32_t& x, uint32_t& y) {
    // Infinite or NaN degrees are refused; finite values outside the world are not refused here
    // but held to the edges by gridCoordinate.
    if (!std::isfinite(longitude) || !std::isfinite(latitude))
        return false;
    x = gridCoordinate((longitude + 180) * kXPerDegree);
    y = gridCoordinate((90 - latitude) * kYPerDegree);
    return true;
}

bool gdrShapeLayer::geoToInternal(double longitude, double latitude, double& internalLongitude,
                                  double& internalLatitude) {
    constexpr double pi = std::numbers::pi;
    // Longitude is shifted by pi into 0 .. 2 pi (-180 gives 0, 180 gives 2 pi) and latitude stays
    // in -pi/2 .. pi/2.
    const double lon = longitude * pi / 180 + pi;
    const double lat = latitude * pi / 180;
    // Written as negated ranges so that NaN, for which every comparison is false, is refused too;
    // on failure the outputs are left untouched.
    if (!(lon >= 0 && lon <= 2 * pi) || !(lat >= -pi / 2 && lat <= pi / 2))
        return false;
    internalLongitude = lon;
    internalLatitude = lat;
    return true;
}

bool gdrShapeLayer::toGridRecord(const SHPObject& shape, gdrGridRecord& record) {
    // Cleared first, so on every failure the caller sees an empty record; a negative vertex count
    // counts as 0.
    record.clear();
    const int32_t total = std::max(shape.nVertices, 0);
    if (total > 0 && (!shape.padfX || !shape.padfY))
        return false;
    // A shape without part starts is one part.
    const int32_t parts = shape.panPartStart ? std::max(shape.nParts, 0) : (total > 0 ? 1 : 0);
    const auto startOf = [&](int32_t i) {
        // Starts are held to 0 .. total; with total 5 and starts {0, 7}, part 0 is 0..5 and part 1
        // is 5..5, an empty part that callers skip.
        return shape.panPartStart ? std::clamp(shape.panPartStart[i], 0, total) : 0;
    };
    for (int32_t i = 0; i < parts; ++i) {
        const int32_t begin = startOf(i);
        // An end below its begin is raised to it, giving an empty part instead of a negative
        // count; the last part always runs to total.
        const int32_t end = i + 1 < parts ? std::max(startOf(i + 1), begin) : total;
        gdrGridPart& part = record.emplace_back();
        part.xy.reserve(2 * size_t(end - begin));
        for (int32_t v = begin; v < end; ++v) {
            uint32_t x = 0;
            uint32_t y = 0;
            // One non-finite coordinate rejects the whole shape, not just its part.
            if (!toWorld(shape.padfX[v], shape.padfY[v], x, y)) {
                record.clear();
                return false;
            }
            part.xy.push_back(x);
            part.xy.push_back(y);
            part.minX = std::min(part.minX, x);
            part.maxX = std::max(part.maxX, x);
            part.minY = std::min(part.minY, y);
            part.maxY = std::max(part.maxY, y);
        }
    }
    return true;
}

// ---------------------------------------------------------------- life cycle

gdrShapeLayer::gdrShapeLayer() = default;

gdrShapeLayer::~gdrShapeLayer() {
    closeSources();
}

void gdrShapeLayer::closeSources() {
    // The handle is nulled after closing, so the calls from beginCompile, endCompile and the
    // destructor never close it twice.
    if (m_shapes)
        SHPClose(m_shapes);
    m_shapes = nullptr;
    m_dbf.closeFile();
}

// ---------------------------------------------------------------- import and compile

namespace {

gdrFilePath tableBeside(const gdrFilePath& shapefile) {
    // The table is the shapefile's path with its extension replaced by "dbf".
    gdrFilePath table(shapefile);
    table.setExtension("dbf");
    return table;
}

// shapelib's default hooks take the stream for a FILE*.
SAFile openRegularStream(const char* localPath, const char* access) {
    return reinterpret_cast<SAFile>(gdrRegularFile::openStream(localPath, access));
}

} // namespace

SHPHandle gdrShapeLayer::openShapes(const gdrFilePath& path) {
    // Only the open hook is replaced, so the shapefile, opened read-only, is read through
    // gdrRegularFile from the resolved local path while the other hooks stay shapelib's defaults.
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = openRegularStream;
    return SHPOpenLL(gdrPathResolver::resolveLocal(path.text()).constData(), "rb", &hooks);
}

bool gdrShapeLayer::import(const char* path) {
    // The base import runs first; the shapefile is opened only to read its type and entity count,
    // then closed at once.
    if (!gdrLayer::import(path))
        return false;
    SHPHandle shapes = openShapes(importFileName());
    if (!shapes)
        return failWith(u"%1 is no readable shapefile"_s.arg(importFileName().toQString()));
    int entities = 0;
    int type = 0;
    SHPGetInfo(shapes, &entities, &type, nullptr, nullptr);
    SHPClose(shapes);
    // The file's type must equal the subclass's shapeType, so a point layer refuses a line
    // shapefile.
    if (type != shapeType())
        return failWith(u"%1 holds shapes of type %2, not %3"_s.arg(importFileName().toQString())
                            .arg(type)
                            .arg(shapeType()));
    setRecordCount(std::max(entities, 0));
    // Fields are made only when the layer has none, so importing again keeps the existing fields
    // instead of adding a second set.
    return fieldCount() > 0 || makeFields();
}

// One text field per column of the table, then "GEOM"; each text field
// stores a 4-byte pool offset.
bool gdrShapeLayer::makeFields() {
    gdrDbfFile table;
    if (!table.open(tableBeside(importFileName()).text()))
        return failWith(
            u"the dBase table beside %1 cannot be read"_s.arg(importFileName().toQString()));
    // Text fields sit 4 bytes apart in column order and GEOM follows them: three columns give
    // offsets 0, 4, 8 and GEOM at 12; writeObject sets these again from the bytes each object
    // really holds.
    int32_t offset = 0;
    for (int32_t i = 0; i < table.columnCount(); ++i) {
        gdrField* field = newField();
        int32_t running = 0;
        field->fromDbfColumn(*table.columnAt(i), running);
        field->rowOffset = offset;
        offset += 4;
    }
    newField()->makeGeom(shapeType(), offset);
    table.closeFile();
    return true;
}

bool gdrShapeLayer::beginCompile(gdrBinFile& stream) {
    // Sources of an earlier compile are closed before opening new ones; if the table fails to
    // open, the shapes stay open until endCompile or the destructor.
    closeSources();
    if (!gdrLayer::beginCompile(stream))
        return false;
    m_shapes = openShapes(importFileName());
    if (!m_shapes)
        return failWith(u"%1 is no readable shapefile"_s.arg(importFileName().toQString()));
    if (!m_dbf.open(tableBeside(importFileName()).text()))
        return failWith(
            u"the dBase table beside %1 cannot be read"_s.arg(importFileName().toQString()));
    return true;
}

bool gdrShapeLayer::internTexts(const uint8_t* record, std::vector<int32_t>& texts) {
    // One offset per text field in field order, each looked up through the column of the field's
    // name; the order must match the one writeObject fills the text fields in.
    texts.clear();
    for (int32_t i = 0; i < fieldCount(); ++i) {
        const gdrField& field = *fieldAt(i);
        if (!isText(field))
            continue;
        const gdrString text = m_dbf.columnText(record, m_dbf.findColumn(field.name.text()));
        const int32_t offset = internText(text.text());
        // A field left out would move every later field away from its RowOffset.
        if (offset < 0)
            return failWith(
                u"the text of %1 cannot go into the string pool"_s.arg(field.name.toQString()));
        texts.push_back(offset);
    }
    return true;
}

bool gdrShapeLayer::compile(gdrBinFile& /*stream*/) {
    // The stream is not used: objects go to tiles through writeObject.
    if (!m_shapes)
        return failWith(u"the shapefile of %1 is not open"_s.arg(name().toQString()));
    int entities = 0;
    SHPGetInfo(m_shapes, &entities, nullptr, nullptr, nullptr);
    std::vector<int32_t> texts;
    int32_t written = 0;
    const uint8_t* record = m_dbf.firstRecord();
    // Shapes and dBase records advance together, and the walk stops at the shorter of the two.
    for (int32_t k = 0; k < entities && record; ++k, record = m_dbf.nextRecord()) {
        // Texts are interned before the shape is read, so a record whose shape is unreadable still
        // puts its texts into the pool.
        if (!internTexts(record, texts))
            return false;
        SHPObject* shape = SHPReadObject(m_shapes, k);
        if (!shape)
            continue; // an unreadable shape writes nothing
        // Coordinates in another system (metres, say) would be held to the
        // world's edges and come out as garbage there.
        const bool inWorld = isInWorld(*shape);
        const int32_t count = inWorld ? compileShape(*shape, texts) : -1;
        // The shape is freed before any early return, so neither the failure below nor the next
        // iteration leaks it.
        SHPDestroyObject(shape);
        if (!inWorld)
            return failWith(
                u"%1: shape %2 lies outside -180..180 / -90..90"_s.arg(importFileName().toQString())
                    .arg(k + 1));
        // Only the polygon compiler returns a negative count, when its clipper gives up; that ends
        // the compile with the error already set.
        if (count < 0)
            return false;
        written += count;
    }
    // The count becomes objects written, not shapes: a polyline crossing three tiles counts 3, and
    // a point outside every tile counts 0.
    setRecordCount(written);
    return true;
}

// The geometry types of the fields carry the DataType codes of the layers.
static_assert(gdrField::kPoint == gdrLayer::kPoints &&
              gdrField::kPolyline == gdrLayer::kPolylines &&
              gdrField::kPolygon == gdrLayer::kPolygons);

bool gdrShapeLayer::fitsTile(const gdrTileRecords& records) const {
    if (!gdrLayer::fitsTile(records))
        return false;
    // Before compiling, or for a tile without objects of this block, there is no geometry to check
    // against the layer's type.
    if (!isCompiled() || records.entries()[blockId()].objectsLength == 0)
        return true;
    const gdrField* geometry = findField("GEOM");
    // Valid because the static_assert above makes the field's geometry type and the layer's
    // DataType the same codes.
    return geometry && geometry->dbType == gdrField::kGeometry && geometry->type == dataType();
}

bool gdrShapeLayer::endCompile(gdrBinFile& stream) {
    // The sources are closed even when the base endCompile fails.
    const bool ok = gdrLayer::endCompile(stream);
    closeSources();
    return ok;
}

bool gdrShapeLayer::writeObject(gdrTile* tile, const std::vector<int32_t>& texts,
                                const std::vector<uint8_t>& geometry) {
    // A null tile, such as a point outside every tile, writes nothing and returns false.
    if (!tile)
        return false;
    // m_object is reused for every object; its previous bytes are cleared first.
    m_object.clear();
    size_t text = 0;
    for (int32_t i = 0; i < fieldCount(); ++i) {
        gdrField& field = *fieldAt(i);
        // Text fields take the next offset in order; once texts run out, later text fields get no
        // bytes and keep their old rowOffset.
        if (isText(field) && text < texts.size()) {
            // rowOffset follows the bytes really written: fields NAME, TYPE and GEOM get 0, 4 and
            // 8, and fields that are neither text nor geometry take no bytes.
            field.rowOffset = int32_t(m_object.size());
            appendInt32(m_object, texts[text++]);
        } else if (isGeometry(field)) {
            field.rowOffset = int32_t(m_object.size());
            m_object.insert(m_object.end(), geometry.begin(), geometry.end());
        }
        // Checked after each field, so an object over kMaxObjectBytes is refused before the tile
        // sees any byte of it.
        if (int64_t(m_object.size()) > kMaxObjectBytes)
            return false;
    }
    return tile->beginRecord() &&
           tile->writeRecordBytes(m_object.data(), int32_t(m_object.size())) && tile->endRecord();
}

// ---------------------------------------------------------------- draw list and passes

int32_t gdrShapeLayer::buildDrawList(gdrLayerRenderer* renderer) {
    const gdrField* geometry = findField("GEOM");
    // The list is recycled first, so without a renderer or GEOM field the layer draws an empty
    // list.
    recycleDrawList();
    if (!renderer || !geometry)
        return 0;
    for (gdrTile* tile = firstLoadedTile(); tile; tile = nextLoadedTile()) {
        for (const uint8_t* object = tile->firstObject(blockId()); object;
             object = tile->nextObject()) {
            // The tile is outside input: an object whose fields leave the
            // layer's objects is not drawn.
            const int64_t size = gdrShapeObject::checkedSize(*this, object, tile->objectLimit());
            // A negative size means the object's fields run past the tile's object limit; it is
            // skipped and the next object is read.
            if (size < 0)
                continue;
            // The spare item is appended only on success; a refused object leaves it spare for the
            // next one.
            if (fillDrawItem(*renderer, *geometry, object, int32_t(size), spareDrawItem()))
                appendSpareDrawItem();
        }
    }
    return drawItemCount();
}

int32_t gdrShapeLayer::draw(gdrLayerRenderer* renderer) {
    if (!renderer)
        return 0;
    // With drawsFlaggedOnly, only items flagged SymbolDrawn are queued; point items get that flag
    // only when their label is placed.
    const auto drawn = [this](const gdrDrawItem& item) {
        return !drawsFlaggedOnly() || item.hasFlag(gdrDrawItem::SymbolDrawn);
    };
    // With a condition field, each active para queues the items whose condition text equals its
    // value exactly, an empty value matching only empty texts; without one, only para 0 is used
    // and only when active.
    if (const gdrField* condition = conditionField()) {
        for (int32_t i = 0; i < drawParaCount(); ++i) {
            const gdrDrawPara& para = *drawParaAt(i);
            if (!para.isActive())
                continue;
            for (gdrDrawItem* item = firstDrawItem(); item; item = nextDrawItem()) {
                if (drawn(*item) && sameText(para.condValue().text(), textOf(condition, *item)))
                    queueItem(*renderer, para, *item);
            }
        }
    } else if (drawParaCount() > 0 && drawParaAt(0)->isActive()) {
        const gdrDrawPara& para = *drawParaAt(0);
        for (gdrDrawItem* item = firstDrawItem(); item; item = nextDrawItem()) {
            if (drawn(*item))
                queueItem(*renderer, para, *item);
        }
    }
    // Always 1, whatever was queued.
    return 1;
}

void gdrShapeLayer::queueItem(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                              gdrDrawItem& item) {
    queueShape(renderer, para, item);
    // Labels go to the label pass only when an earlier drawLabels placed them, so draw must follow
    // drawLabels for labels to be queued.
    if (labelField() && item.hasFlag(gdrDrawItem::LabelPlaced))
        renderer.queue(gdrPass::Labels, this, &para, &item);
}

int32_t gdrShapeLayer::drawLabels(gdrLayerRenderer* renderer) {
    const gdrField* label = labelField();
    // Always returns 0; without a label field or renderer nothing is placed.
    if (!label || !renderer)
        return 0;
    if (const gdrField* condition = conditionField()) {
        for (int32_t i = 0; i < drawParaCount(); ++i) {
            const gdrDrawPara& para = *drawParaAt(i);
            if (!para.isActive())
                continue;
            // The font is set before any item is measured, so label sizes match the para that
            // places them.
            renderer->setLabelFont(para);
            for (gdrDrawItem* item = firstDrawItem(); item; item = nextDrawItem()) {
                // Unlike draw, a para with an empty condition value labels every item.
                if (!para.condValue().isEmpty() &&
                    !sameText(para.condValue().text(), textOf(condition, *item)))
                    continue;
                prepareLabelItem(*item, true);
                labelItem(*renderer, para, *item);
            }
        }
    } else if (drawParaCount() > 0 && drawParaAt(0)->isActive()) {
        const gdrDrawPara& para = *drawParaAt(0);
        renderer->setLabelFont(para);
        for (gdrDrawItem* item = firstDrawItem(); item; item = nextDrawItem()) {
            prepareLabelItem(*item, false);
            labelItem(*renderer, para, *item);
        }
    }
    return 0;
}

// An item with a text not placed yet in the group is measured and placed.
void gdrShapeLayer::labelItem(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                              gdrDrawItem& item) {
    const char* text = textOf(labelField(), item);
    // isLabelPlaced makes each text placed once: a later item with the same text is skipped even
    // when it lies elsewhere.
    if (!text || !*text || isLabelPlaced(text))
        return;
    LabelRequest request{text, 0, 0, &item, &para};
    // The zero width and height of the request are filled in by the measurement.
    renderer.measureLabel(text, request.width, request.height);
    placeLabel(renderer, request);
}

const char* gdrShapeLayer::textOf(const gdrField* field, const gdrDrawItem& item) const {
    return gdrShapeObject::text(*this, field, item.object);
}

bool gdrShapeLayer::screenPointOf(const gdrLayerRenderer& renderer, const gdrDrawItem& item,
                                  gdrScreenPoint& point) const {
    const gdrField* geometry = findField("GEOM");
    uint32_t x = 0;
    uint32_t y = 0;
    // GEOM is looked up on each call; an object without a readable point gives false and leaves
    // point unchanged.
    if (!geometry || !gdrShapeObject::point(*geometry, item.object, item.objectSize, x, y))
        return false;
    point = renderer.toScreen(x, y);
    return true;
}

// ---------------------------------------------------------------- points

gdrPointLayer::~gdrPointLayer() = default;

gdrTile* gdrPointLayer::tileForPoint(uint32_t x, uint32_t y) const {
    // Without a stage there is no tile, and writeObject then writes nothing.
    return stage() ? stage()->tileAtPoint(x, y) : nullptr;
}

int32_t gdrPointLayer::compileShape(const SHPObject& shape, const std::vector<int32_t>& texts) {
    uint32_t x = 0;
    uint32_t y = 0;
    // Only the first vertex is used, so further vertices of a shape are dropped; a bad point gives
    // 0, not -1, so the compile goes on.
    if (shape.nVertices < 1 || !shape.padfX || !shape.padfY ||
        !toWorld(shape.padfX[0], shape.padfY[0], x, y))
        return 0;
    std::vector<uint8_t> geometry;
    // The geometry is 8 bytes: grid x, then grid y.
    appendInt32(geometry, int32_t(x));
    appendInt32(geometry, int32_t(y));
    return writeObject(tileForPoint(x, y), texts, geometry) ? 1 : 0;
}

bool gdrPointLayer::fillDrawItem(gdrLayerRenderer& renderer, const gdrField& geometry,
                                 const uint8_t* object, int32_t size, gdrDrawItem& item) const {
    uint32_t x = 0;
    uint32_t y = 0;
    if (!gdrShapeObject::point(geometry, object, size, x, y) ||
        !renderer.isOnScreen(renderer.toScreen(x, y)))
        return false;
    item.object = object;
    item.objectSize = size;
    return true;
}

void gdrPointLayer::queueShape(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                               gdrDrawItem& item) {
    // Points have no line or area pass: without an active icon nothing is queued for the shape.
    if (para.isIconActive())
        renderer.queue(gdrPass::Symbols, this, &para, &item);
}

void gdrPointLayer::prepareLabelItem(gdrDrawItem& item, bool withCondition) const {
    // Without a condition the flags are reset so placeLabel decides anew; with one, flags set by
    // an earlier para stay.
    if (!withCondition) {
        item.setFlag(gdrDrawItem::SymbolDrawn, false);
        item.setFlag(gdrDrawItem::LabelPlaced, false);
    }
}

bool gdrPointLayer::placeLabel(gdrLayerRenderer& renderer, const LabelRequest& request) {
    gdrDrawItem& item = *request.item;
    const gdrDrawPara& para = *request.para;
    item.labelAngle = 0;
    gdrScreenPoint point;
    if (!screenPointOf(renderer, item, point))
        return false;
    const int32_t x = point.x;
    const int32_t y = point.y;
    int32_t iconHeight = 0;
    // d is the horizontal gap from the point and e the vertical one; an icon 16 wide at dpiRatio 1
    // gives d = 16 / 2 + 2 = 10.
    int32_t d = 0;
    int32_t e = 0;
    if (para.isIconActive()) {
        const auto iconWidth = int32_t(para.iconWidth() * renderer.dpiRatio());
        iconHeight = int32_t(para.iconHeight() * renderer.dpiRatio());
        d = iconWidth / 2 + 2;
        e = 2;
    }
    // A text with "(" is two lines: before it, and from it to the end.
    const char* open = std::strchr(request.text, '(');
    gdrString line1(request.text);
    gdrString line2;
    int32_t w1 = request.width;
    int32_t boxW = request.width;
    // One line is as tall as the text or the icon; two lines are the sum of their heights, the
    // icon no longer counted.
    int32_t boxH = std::max(request.height, iconHeight);
    int32_t lineHeight = request.height;
    if (open) {
        // "Bern (BE)" gives line1 "Bern " and line2 "(BE)".
        line1.assign(request.text, int32_t(open - request.text));
        line2.assign(open);
        int32_t h1 = 0;
        int32_t w2 = 0;
        int32_t h2 = 0;
        renderer.measureLabel(line1.text(), w1, h1);
        renderer.measureLabel(line2.text(), w2, h2);
        boxW = std::max(w1, w2);
        boxH = h1 + h2;
        lineHeight = h1;
    }
    // Every position reserves the box asked for grown to every pixel the
    // label paints: the second line lies below the baseline, the shadow
    // beside the text.
    const gdrLabelBox box = gdrLabelBox::aboveBaseline(boxW, boxH)
                                .united(renderer.paintedLabelBox(line1.text(), line2.text(),
                                                                 lineHeight, para.embossDepth()));
    // Tried in order: right centred, right above, right below, the same three to the left, then
    // centred above and below; with x 100, y 50, d 10, e 2, w1 40 and boxH 12 the first is (110,
    // 44), the second (110, 36) and the fourth (50, 44).
    const int32_t positions[8][2] = {
        {x + d, y - boxH / 2},
        {x + d, y - boxH - e},
        {x + d, y + e},
        {x - w1 - d, y - boxH / 2},
        {x - w1 - d, y - boxH - e},
        {x - w1 - d, y + e},
        {x - boxW / 2 - d, y - boxH - e},
        {x - boxW / 2 - d, y + e},
    };
    for (const auto& position : positions) {
        if (!renderer.isLabelBoxFree(position[0], position[1], box))
            continue;
        item.labelX = position[0];
        item.labelY = position[1];
        item.labelWidth = boxW;
        // labelHeight holds one line's height and labelWidth the wider line, not the whole box.
        item.labelHeight = lineHeight;
        item.labelAngle = 0;
        item.labelLine1 = line1;
        item.labelLine2 = line2;
        item.flags |= gdrDrawItem::SymbolDrawn | gdrDrawItem::LabelPlaced;
        renderer.markLabelBox(position[0], position[1], box);
        addPlacedLabel(request.text);
        return true;
    }
    // When all eight spots are taken, the item's flags stay as they were and only the count of
    // unplaced labels grows.
    renderer.countUnplacedLabel();
    return false;
}

// ---------------------------------------------------------------- polylines

gdrPolylineLayer::~gdrPolylineLayer() = default;

int32_t gdrPolylineLayer::splitRuns(const gdrGridRecord& record, const gdrTile& tile,
                                    std::vector<uint8_t>& geometry) {
    // Each run of consecutive segments that may cross the tile becomes one part with its own
    // bounds; a part with one vertex has no segment and gives no run.
    geometry.clear();
    appendInt32(geometry, 0); // the run count, set at the end
    int32_t runs = 0;
    for (const gdrGridPart& part : record) {
        const auto vertices = int64_t(part.xy.size() / 2);
        int64_t first = -1; // the run's first vertex, -1 outside a run
        const auto endRun = [&](int64_t last) {
            const auto count = int32_t(last - first + 1);
            uint32_t minX = UINT32_MAX, maxX = 0, minY = UINT32_MAX, maxY = 0;
            for (int64_t v = first; v <= last; ++v) {
                minX = std::min(minX, part.xy[2 * v]);
                maxX = std::max(maxX, part.xy[2 * v]);
                minY = std::min(minY, part.xy[2 * v + 1]);
                maxY = std::max(maxY, part.xy[2 * v + 1]);
            }
            appendPart(geometry, part.xy.data() + 2 * first, count, minX, maxX, minY, maxY);
            ++runs;
            first = -1;
        };
        // Segments 0-1 and 1-2 crossing, 2-3 not and 3-4 crossing end a run at s = 2 with vertices
        // 0..2, then the loop's end gives vertices 3..4: two runs.
        for (int64_t s = 0; s + 1 < vertices; ++s) {
            const uint32_t* p = part.xy.data() + 2 * s;
            if (tile.segmentMayCross(p[0], p[1], p[2], p[3])) {
                if (first < 0)
                    first = s;
            } else if (first >= 0) {
                endRun(s);
            }
        }
        if (first >= 0)
            endRun(vertices - 1);
    }
    // The placeholder count at the start is overwritten now that the runs are known.
    qToLittleEndian<int32_t>(runs, geometry.data());
    return runs;
}

int32_t gdrPolylineLayer::compileShape(const SHPObject& shape, const std::vector<int32_t>& texts) {
    gdrGridRecord record;
    // A shape that fails conversion or has no parts writes nothing and counts 0.
    if (!toGridRecord(shape, record) || record.empty())
        return 0;
    uint32_t minX = UINT32_MAX, maxX = 0, minY = UINT32_MAX, maxY = 0;
    for (const gdrGridPart& part : record) {
        if (part.xy.empty())
            continue;
        minX = std::min(minX, part.minX);
        maxX = std::max(maxX, part.maxX);
        minY = std::min(minY, part.minY);
        maxY = std::max(maxY, part.maxY);
    }
    // Empty parts are skipped above, so minX still above maxX means no part had a vertex.
    if (minX > maxX)
        return 0; // no vertex at all
    gdrPtrVector<gdrTile> tiles;
    tilesInRect(minX, maxX, minY, maxY, tiles);
    int32_t written = 0;
    std::vector<uint8_t> geometry;
    for (gdrTile* tile : tiles) {
        // Only tiles where some run may cross get an object; the tiles of the bounding rectangle
        // that the line misses get none.
        if (splitRuns(record, *tile, geometry) > 0 && writeObject(tile, texts, geometry))
            ++written;
    }
    return written;
}

bool gdrPolylineLayer::fillDrawItem(gdrLayerRenderer& renderer, const gdrField& geometry,
                                    const uint8_t* object, int32_t size, gdrDrawItem& item) const {
    return fillProjectedItem(renderer, &gdrLayerRenderer::projectLineShape, geometry, object, size,
                             item);
}

void gdrPolylineLayer::queueShape(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                                  gdrDrawItem& item) {
    renderer.queue(gdrPass::Lines, this, &para, &item);
}

// A label placed by an earlier set keeps its place (its text is in the
// group's set, so no later set would place it again).
void gdrPolylineLayer::prepareLabelItem(gdrDrawItem& item, bool withCondition) const {
    // With a condition, an item not yet placed gets its angle reset; without one nothing is reset.
    if (withCondition && !item.hasFlag(gdrDrawItem::LabelPlaced))
        item.labelAngle = 0;
}

bool gdrPolylineLayer::placeLabel(gdrLayerRenderer& renderer, const LabelRequest& request) {
    gdrDrawItem& item = *request.item;
    const gdrField* geometry = findField("GEOM");
    gdrShapeParts parts;
    if (!geometry || !gdrShapeObject::parts(*geometry, item.object, item.objectSize, parts))
        return false;
    // Compared with squared chord lengths, so no square root is needed: width 50 gives 2500, and a
    // chord of dx 30, dy 40 gives exactly 2500, still too short.
    const int64_t minLength = int64_t(request.width) * request.width;
    // Turned labels are painted without shadow.
    const gdrLabelBox box = gdrLabelBox::aboveBaseline(request.width, request.height)
                                .united(renderer.paintedLabelBox(request.text, nullptr, 0, 0));
    bool placed = false;
    parts.forEachPart([&](const gdrShapePart& run) {
        const int32_t n = run.vertexCount();
        const auto screen = [&](int32_t i) {
            uint32_t x = 0;
            uint32_t y = 0;
            run.vertex(i, x, y);
            return renderer.toScreen(x, y);
        };
        int32_t s = 0;
        while (s < n) {
            const gdrScreenPoint start = screen(s);
            // An off-screen start is skipped; the search tries the next vertex as start.
            if (!renderer.isOnScreen(start)) {
                ++s;
                continue;
            }
            int32_t t = s + 1;
            bool restart = false;
            while (t < n && !restart) {
                const gdrScreenPoint end = screen(t);
                // An off-screen end drops this start, and the next vertex becomes the start.
                if (!renderer.isOnScreen(end)) {
                    restart = true;
                    break;
                }
                const double dx = double(end.x) - start.x;
                const double dy = double(end.y) - start.y;
                const auto g = int64_t(dx * dx + dy * dy);
                if (g <= minLength) {
                    ++t; // too short for the label: the end moves on
                    continue;
                }
                // ux is held to -1 .. 1 because rounding can push the ratio just past it, outside
                // the domain of acos and asin.
                const double ux = std::clamp(dx / std::sqrt(double(g)), -1.0, 1.0);
                // Screen y grows downward: a chord going up gives 0 .. 180 degrees, any other 180
                // .. 360; a level chord to the right gives asin(1) = 90 + 270 = 360, so r = 0, and
                // one up-right at 45 degrees gives a = 45 and r = 315.
                double a = dy < 0 ? std::acos(ux) * kDegreesPerRadian
                                  : std::asin(ux) * kDegreesPerRadian + 270;
                gdrScreenPoint anchor = start;
                // A chord to the left gives a = 180; anchoring at its end and turning by 180 gives
                // a = 360, r = 0, so the text never reads upside down.
                if (a > 90 && a < 270) {
                    anchor = end; // read from left to right
                    a += 180;
                }
                const double r = std::fmod(360 - a, 360);
                if (renderer.isRotatedLabelAreaFree(anchor.x, anchor.y, box, -r)) {
                    item.labelX = anchor.x;
                    item.labelY = anchor.y;
                    item.labelAngle = float(r);
                    item.labelLine1.assign(request.text);
                    item.flags |= gdrDrawItem::LabelRotated | gdrDrawItem::LabelPlaced;
                    renderer.markRotatedLabelArea(anchor.x, anchor.y, box, -r);
                    addPlacedLabel(request.text);
                    placed = true;
                    return false;
                }
                // Only the first chord longer than the label is tried from each start; if its area
                // is taken, the next vertex becomes the start.
                restart = true;
            }
            if (!restart)
                break; // the run's end ends the run
            ++s;
        }
        return true;
    });
    return placed;
}

// ---------------------------------------------------------------- polygons

gdrPolygonLayer::~gdrPolygonLayer() = default;

int32_t gdrPolygonLayer::buildDrawList(gdrLayerRenderer* renderer) {
    // After the base list is built, the items are ordered by compareDrawItemsByArea.
    gdrShapeLayer::buildDrawList(renderer);
    sortDrawList(&compareDrawItemsByArea);
    return drawItemCount();
}

int32_t gdrPolygonLayer::compileShape(const SHPObject& shape, const std::vector<int32_t>& texts) {
    gdrGridRecord record;
    // All parts go into one clip polygon, one contour each.
    if (!toGridRecord(shape, record))
        return 0;
    gdrClipPolygon polygon;
    uint32_t minX = UINT32_MAX, maxX = 0, minY = UINT32_MAX, maxY = 0;
    for (const gdrGridPart& part : record) {
        if (part.xy.empty())
            continue;
        for (size_t v = 0; v < part.xy.size(); v += 2)
            polygon.addVertex(part.xy[v], part.xy[v + 1]);
        // A contour that cannot be closed rejects the whole shape with 0, not with a compile
        // error.
        if (!polygon.closeContour())
            return 0;
        minX = std::min(minX, part.minX);
        maxX = std::max(maxX, part.maxX);
        minY = std::min(minY, part.minY);
        maxY = std::max(maxY, part.maxY);
    }
    if (polygon.isEmpty())
        return 0;
    gdrPtrVector<gdrTile> tiles;
    tilesInRect(minX, maxX, minY, maxY, tiles);
    int32_t written = 0;
    gdrClipPolygon tileRect;
    gdrClipPolygon piece;
    std::vector<uint8_t> geometry;
    std::vector<uint32_t> xy;
    for (gdrTile* tile : tiles) {
        tileRect.setRect(tile->x0(), tile->y0(), tile->x1(), tile->y1());
        const gdrClipPolygon::Overlap overlap = polygon.intersect(tileRect, piece);
        // Giving up fails the whole compile with -1, even when earlier tiles already received
        // their pieces.
        if (overlap == gdrClipPolygon::Overlap::GaveUp) {
            failWith(
                u"the clipper gave up on tile %1 (too many edge crossings)"_s.arg(tile->number()));
            return -1;
        }
        if (overlap == gdrClipPolygon::Overlap::None)
            continue;
        geometry.clear();
        // Geometry is the contour count, then each contour as a part written by appendPart.
        appendInt32(geometry, piece.contourCount());
        for (int32_t c = 0; c < piece.contourCount(); ++c) {
            const int32_t n = piece.vertexCount(c);
            xy.clear();
            for (int32_t v = 0; v < n; ++v) {
                const gdrVertex* vertex = piece.vertices(c, v);
                // Coordinates go through int32 so they are truncated toward zero and stored as
                // their bit pattern.
                xy.push_back(uint32_t(int32_t(vertex->x)));
                xy.push_back(uint32_t(int32_t(vertex->y)));
            }
            double lowX = 0, highX = 0, lowY = 0, highY = 0;
            piece.contourBounds(c, lowX, highX, lowY, highY);
            appendPart(geometry, xy.data(), n, uint32_t(int32_t(lowX)), uint32_t(int32_t(highX)),
                       uint32_t(int32_t(lowY)), uint32_t(int32_t(highY)));
        }
        if (writeObject(tile, texts, geometry))
            ++written;
    }
    return written;
}

bool gdrPolygonLayer::fillDrawItem(gdrLayerRenderer& renderer, const gdrField& geometry,
                                   const uint8_t* object, int32_t size, gdrDrawItem& item) const {
    return fillProjectedItem(renderer, &gdrLayerRenderer::projectAreaShape, geometry, object, size,
                             item);
}

void gdrPolygonLayer::queueShape(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                                 gdrDrawItem& item) {
    // A para with an empty brush and pen style 6 queues nothing in the area pass.
    if (!(para.isBrushEmpty() && para.isPenStyle6()))
        renderer.queue(gdrPass::Areas, this, &para, &item);
}

bool gdrPolygonLayer::placeLabel(gdrLayerRenderer& renderer, const LabelRequest& request) {
    gdrDrawItem& item = *request.item;
    item.labelAngle = 0;
    // The polygon comes from fillProjectedItem; an item without one gets no label.
    const auto* polygon = dynamic_cast<const gdrClipPolygon*>(item.geometry.get());
    if (!polygon)
        return false;
    const gdrRect& bounds = polygon->bounds();
    if (bounds.width() == 0)
        return false;
    int32_t cx = 0;
    int32_t cy = 0;
    bounds.center(cx, cy);
    const int32_t w = request.width;
    const int32_t h = request.height;
    // A labelPolyRatio below 1 counts as 1; wr is the width that must lie inside the area: w 80
    // with ratio 2 gives 40, so the bounds must be wider than 40 and taller than h.
    const double ratio = std::max(request.para->labelPolyRatio(), 1.0);
    const auto wr = int32_t(w / ratio);
    if (!(bounds.width() > wr && bounds.height() > h))
        return false;
    // Labels under 2 pixels would step by 0: they step by 1.
    const int32_t rowStep = std::max(h / 2, 1);
    const int32_t columnStep = std::max(w / 2, 1);
    // Spans start a full label width left of the centre; with w 80 and h 12, columns step by 40
    // from cx - 80 and rows by 6.
    const int32_t x0 = cx - w;
    const gdrLabelBox box = gdrLabelBox::aboveBaseline(w + wr, h).united(
        renderer.paintedLabelBox(request.text, nullptr, h, request.para->embossDepth()));
    // The box's top and bottom lines at the row's heights: each row tries
    // many spans at the same two heights.
    gdrClipPolygon::EdgeHeights edges(*polygon);
    int32_t rowsTried = 0;
    gdrClipPolygon::RowCrossings top;
    gdrClipPolygon::RowCrossings bottom;
    const auto tryAt = [&](int32_t x, int32_t y) {
        const double lo = std::min(double(x), double(x) + wr);
        const double hi = std::max(double(x), double(x) + wr);
        // The span x .. x + wr must lie inside the polygon both on the top line and on the bottom
        // line, and the box must be free on screen.
        if (!top.holdsSpan(lo, hi) || !bottom.holdsSpan(lo, hi) ||
            !renderer.isLabelBoxFree(x, y, box))
            return false;
        item.labelX = x;
        item.labelY = y;
        item.labelWidth = w;
        item.labelHeight = h;
        item.labelLine1.assign(request.text);
        item.flags |= gdrDrawItem::LabelPlaced;
        renderer.markLabelBox(x, y, box);
        addPlacedLabel(request.text);
        return true;
    };
    const auto tryRow = [&](int32_t y) {
        // Most labels fit in their first row; a longer search sorts the
        // edges into bands of rows first.
        if (++rowsTried == 2) {
            const int64_t rows = int64_t(bounds.bottom()) + h - bounds.top() + 1;
            const int64_t bands = rows / rowStep + 1;
            if (bands <= gdrClipPolygon::EdgeHeights::kMaxBands)
                edges.band(bounds.top(), rowStep, int32_t(bands));
        }
        // The crossings of the row's two lines are taken once per row and shared by every span
        // tried in it.
        top.take(edges, y);
        bottom.take(edges, double(y) + h);
        // Loop variables are int64 so stepping past the bounds cannot overflow int32.
        for (int64_t x = x0; x < bounds.right(); x += columnStep)
            if (tryAt(int32_t(x), y))
                return true;
        for (int64_t x = x0; x > bounds.left(); x -= columnStep)
            if (tryAt(int32_t(x), y))
                return true;
        return false;
    };
    // Rows go down from the centre, then up from it, so the centre row is tried twice.
    for (int64_t y = cy; y < bounds.bottom(); y += rowStep)
        if (tryRow(int32_t(y)))
            return true;
    for (int64_t y = cy; y > bounds.top(); y -= rowStep)
        if (tryRow(int32_t(y)))
            return true;
    return false;
}
