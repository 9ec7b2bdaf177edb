#include "map/gdrShapeLayer.h"

// Out of line, so that each type's vtable has one home.
gdrShapeLayer::~gdrShapeLayer() = default;
gdrPointLayer::~gdrPointLayer() = default;
gdrPolylineLayer::~gdrPolylineLayer() = default;
gdrPolygonLayer::~gdrPolygonLayer() = default;
