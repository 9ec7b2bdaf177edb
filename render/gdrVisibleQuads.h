#pragma once

#include "render/gdrGlobeMesh.h"

#include <cstdint>
#include <deque>
#include <vector>

class gdrPyramid;
class gdrRasterLayer;
class gdrStage;

// The mesh quads a frame draws. assign gives every mesh quad the tile of the
// current stage under its first corner and, per raster layer, the texture
// coordinates of its corners in that tile; cull releases the previous frame's
// tiles, keeps the quads that can reach the view and loads their tiles.
//
// A quad that covers several tiles (a stage finer than the mesh) is drawn as
// one sub-quad per tile, its corners interpolated inside the quad the way
// gdrGlobeMesh::project interpolates points, so no texture position ever
// leaves its tile.
class gdrVisibleQuads {
public:
    // The view rectangle quads are culled against, in the renderer's
    // geometry (pixels, y downwards from the top).
    struct Window {
        double width = 0;
        double height = 0;
        double centreX = 0;
        double centreY = 0;
    };

    gdrVisibleQuads() = default;
    gdrVisibleQuads(const gdrVisibleQuads&) = delete;
    gdrVisibleQuads& operator=(const gdrVisibleQuads&) = delete;

    // rasters[slot] is the layer of each texture slot (gdrGlobeQuad::kElevation,
    // kPalette), or none. Without a stage every quad gets no tile.
    void assign(gdrGlobeMesh& mesh, gdrStage* stage,
                const gdrRasterLayer* const (&rasters)[gdrGlobeQuad::kRasterSlots]);
    // Releases the tiles the previous frame loaded and rebuilds the list from
    // the last transform. False as soon as a tile cannot be read. Without
    // raster data the tiles' raster samples may be left unread
    // (gdrStage::loadTile).
    bool cull(const gdrGlobeMesh& mesh, gdrPyramid& pyramid, const Window& window,
              bool rasterData = true);
    // Forgets the list and the assignment (the tiles stay as they are);
    // until the next assignment cull keeps no quad.
    void clear();

    const std::vector<gdrGlobeQuad*>& quads() const { return m_visible; }
    bool isAssigned() const { return m_assigned; }
    // The stage of the last assignment.
    const gdrStage* assignedStage() const { return m_stage; }

private:
    void assignTexture(gdrGlobeQuad& quad) const;
    bool isVisible(const gdrGlobeQuad& quad, const Window& window) const;
    bool spansTiles(const gdrGlobeQuad& quad) const;
    bool addQuad(gdrGlobeQuad* quad, gdrPyramid& pyramid, bool rasterData);
    bool addSplit(const gdrGlobeQuad& quad, gdrPyramid& pyramid, const Window& window,
                  bool rasterData);
    gdrGlobeVertex* splitVertex(const gdrGlobeQuad& quad, uint32_t worldX, uint32_t worldY);

    bool m_assigned = false;
    gdrStage* m_stage = nullptr;
    const gdrRasterLayer* m_rasters[gdrGlobeQuad::kRasterSlots] = {};
    std::vector<gdrGlobeQuad*> m_visible;
    // Per mesh vertex of the last cull: the sides of the view it lies beyond.
    std::vector<uint8_t> m_outside;
    // The sub-quads of split quads and their corners (stable addresses).
    std::deque<gdrGlobeVertex> m_splitVertices;
    std::deque<gdrGlobeQuad> m_splitQuads;
};
