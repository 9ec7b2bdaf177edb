#pragma once

#include "map/gdrLayer.h"

#include <cstdint>

// The base of the vector layers compiled from shapefiles: points, polylines
// and polygons. Their objects live in the tiles of the connected stage; the
// layer's record count is the number of objects compiled.
class gdrShapeLayer : public gdrLayer {
public:
    ~gdrShapeLayer() override;

    bool isVector() const override { return true; }
    int32_t objectCount() const override { return recordCount(); }
};

// DataType 5.
class gdrPointLayer : public gdrShapeLayer {
public:
    ~gdrPointLayer() override;
    int32_t dataType() const override { return kPoints; }
};

// DataType 6.
class gdrPolylineLayer : public gdrShapeLayer {
public:
    ~gdrPolylineLayer() override;
    int32_t dataType() const override { return kPolylines; }
};

// DataType 7.
class gdrPolygonLayer : public gdrShapeLayer {
public:
    ~gdrPolygonLayer() override;
    int32_t dataType() const override { return kPolygons; }
};
