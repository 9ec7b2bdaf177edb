// Reads hostile bytes as one object of a shape layer in a tile: the first
// byte picks the layer type (points, polylines, polygons) and the number of
// text fields in front of the geometry, the rest is the object. An object
// the reader accepts keeps every field, part and vertex inside its bytes.
#include "map/gdrField.h"
#include "map/gdrShapeLayer.h"
#include "map/gdrShapeObject.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

std::unique_ptr<gdrShapeLayer> makeLayer(uint8_t selector) {
    std::unique_ptr<gdrShapeLayer> layer;
    int32_t shapeType = 0;
    switch (selector % 3) {
    case 0:
        layer = std::make_unique<gdrPointLayer>();
        shapeType = SHPT_POINT;
        break;
    case 1:
        layer = std::make_unique<gdrPolylineLayer>();
        shapeType = SHPT_ARC;
        break;
    default:
        layer = std::make_unique<gdrPolygonLayer>();
        shapeType = SHPT_POLYGON;
        break;
    }
    const int32_t texts = (selector / 3) % 4;
    for (int32_t i = 0; i < texts; ++i) {
        gdrField* field = layer->newField();
        field->name.assign("TEXT");
        field->dbType = gdrField::kColumn;
        field->type = gdrField::kText;
        field->rowOffset = 4 * i;
    }
    layer->newField()->makeGeom(shapeType, 4 * texts);
    return layer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::unique_ptr<gdrShapeLayer> layer = makeLayer(data[0]);
    // A buffer of exactly the object's bytes, so that any read past it shows.
    const std::vector<uint8_t> object(data + 1, data + size);
    const auto limit = int64_t(object.size());
    const int64_t used = gdrShapeObject::checkedSize(*layer, object.data(), limit);
    if (used < 0)
        return 0;
    check(used <= limit);
    const gdrField& geometry = *layer->findField("GEOM");
    for (int32_t i = 0; i < layer->fieldCount(); ++i)
        gdrShapeObject::text(*layer, layer->fieldAt(i), object.data());
    if (geometry.type == gdrField::kPoint) {
        uint32_t x = 0;
        uint32_t y = 0;
        check(gdrShapeObject::point(geometry, object.data(), used, x, y));
        return 0;
    }
    gdrShapeParts parts;
    check(gdrShapeObject::parts(geometry, object.data(), used, parts));
    check(geometry.rowOffset + parts.byteSize() <= used);
    uint64_t sum = 0;
    int32_t walked = 0;
    parts.forEachPart([&](const gdrShapePart& part) {
        sum += part.minX() + part.maxX() + part.minY() + part.maxY();
        for (int32_t v = 0; v < part.vertexCount(); ++v) {
            uint32_t x = 0;
            uint32_t y = 0;
            part.vertex(v, x, y);
            sum += x ^ y;
        }
        ++walked;
        return true;
    });
    check(walked == parts.partCount());
    return sum == 1 ? 1 : 0;
}
