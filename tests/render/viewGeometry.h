#pragma once

#include "render/gdrRenderer.h"

// A view of width x height pixels, widthCm wide, with square pixels.
inline gdrViewGeometry viewGeometry(double width, double height, double widthCm) {
    gdrViewGeometry geometry;
    geometry.width = width;
    geometry.height = height;
    geometry.widthCm = widthCm;
    geometry.heightCm = widthCm * height / width;
    return geometry;
}
