#pragma once

#include "map/gdrDbfFile.h"
#include "map/gdrLayer.h"

#include <shapefil.h>

#include <cstdint>
#include <vector>

class gdrClipPolygon;
class gdrDrawItem;
class gdrDrawPara;
class gdrField;
class gdrTile;
struct gdrScreenPoint;

// A shape in world-grid units: per part its vertices (x, y pairs) and
// bounds.
struct gdrGridPart {
    std::vector<uint32_t> xy;
    uint32_t minX = UINT32_MAX;
    uint32_t maxX = 0;
    uint32_t minY = UINT32_MAX;
    uint32_t maxY = 0;
};
using gdrGridRecord = std::vector<gdrGridPart>;

// The base of the vector layers compiled from shapefiles: points, polylines
// and polygons. Importing reads the shapefile's record count and makes one
// text field per column of the dBase table beside it and the geometry field
// "GEOM" last; compiling turns every shape with its attribute record into
// objects of the stage's tiles (the text fields as offsets into the
// application's string pool, the geometry in world-grid units). At draw time
// the layer collects the visible objects of the loaded tiles (the draw list),
// places their labels in the renderer's label mask and queues them into the
// renderer's pass lists by its drawing parameter sets.
//
// Everything read from the shapefile, the dBase table and the tiles is
// outside input: counts and offsets are checked before they are used.
class gdrShapeLayer : public gdrLayer {
public:
    // The largest world-grid coordinate (x = 2^24 - 1 at longitude 180).
    static constexpr uint32_t kWorldMax = (1u << 24) - 1;
    // Objects larger than this are not written (a tile's region is counted in int32).
    static constexpr int64_t kMaxObjectBytes = 1 << 28;

    gdrShapeLayer();
    // Closes the shapefile when open, then the table.
    ~gdrShapeLayer() override;

    bool isVector() const override { return true; }
    // The layer base's beginCompile (the source checked, the stage's tiles
    // armed), then the shapefile and its dBase table are opened for compile.
    bool beginCompile(gdrBinFile& stream) override;
    // Walks the dBase records together with the shapes (record k with shape
    // k, deleted records included) and writes each shape's objects; the
    // record count becomes the number of objects written. False without an
    // open shapefile or when a text cannot be interned.
    bool compile(gdrBinFile& stream) override;
    // The layer base's endCompile, then the table and the shapefile close.
    bool endCompile(gdrBinFile& stream) override;
    // The layer base's import, then the record count of the shapefile,
    // which must hold shapes of the layer's kind; a layer without fields
    // gets its fields from the dBase table beside it.
    bool import(const char* path) override;
    int32_t buildDrawList(gdrLayerRenderer* renderer) override;
    // Returns 1 (0 without a renderer).
    int32_t draw(gdrLayerRenderer* renderer) override;
    // Returns 0.
    int32_t drawLabels(gdrLayerRenderer* renderer) override;
    int32_t objectCount() const override { return recordCount(); }
    // Besides the index entry: objects in the tile need the layer's
    // geometry field "GEOM" of its own kind to be read (a description that
    // gives another layer's data, an elevation grid say, a shape type has
    // none).
    bool fitsTile(const gdrTileRecords& records) const override;

    // Degrees to world-grid units: x = trunc((longitude + 180) x 46603.375),
    // y = trunc((90 - latitude) x 93206.75), held to 0 .. kWorldMax. False
    // for a coordinate that is no finite number.
    static bool toWorld(double longitude, double latitude, uint32_t& x, uint32_t& y);
    // Degrees to the internal angles: longitude x pi / 180 + pi, which must
    // lie in 0 .. 2 pi, and latitude x pi / 180 in -pi/2 .. pi/2; false
    // outside, the outputs unchanged.
    static bool geoToInternal(double longitude, double latitude, double& internalLongitude,
                              double& internalLatitude);
    // Opens the shapefile for reading (its .shp and .shx regular files
    // only); nullptr when it does not open.
    static SHPHandle openShapes(const gdrFilePath& path);

protected:
    // What a label placement is asked to place.
    struct LabelRequest {
        const char* text;
        int32_t width;
        int32_t height;
        gdrDrawItem* item;
        const gdrDrawPara* para;
    };

    // The shapelib shape type the layer imports (SHPT_*).
    virtual int32_t shapeType() const = 0;
    // Writes the objects of one shape into the stage's tiles; the number
    // written, or -1 (the reason given through failWith) when the layer
    // cannot be compiled.
    virtual int32_t compileShape(const SHPObject& shape, const std::vector<int32_t>& texts) = 0;
    // Fills the empty (new or recycled) item for a checked object when it
    // is visible; false, the item's fields untouched, otherwise. The item's
    // geometry, when it has one, is one this layer made.
    virtual bool fillDrawItem(gdrLayerRenderer& renderer, const gdrField& geometry,
                              const uint8_t* object, int32_t size, gdrDrawItem& item) const = 0;
    // Polylines and points draw only items whose bit 0 is set.
    virtual bool drawsFlaggedOnly() const { return true; }
    // Queues the item's own pass item (area, line or symbol) for the set.
    virtual void queueShape(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                            gdrDrawItem& item) = 0;
    // Called for every item a label placement takes, before its text is
    // looked at: withCondition tells whether the sets are chosen by the
    // condition field.
    virtual void prepareLabelItem(gdrDrawItem& /*item*/, bool /*withCondition*/) const {}
    virtual bool placeLabel(gdrLayerRenderer& renderer, const LabelRequest& request) = 0;

    // The shape's parts (each from its start index to the next part's) in
    // world-grid units with their bounds; false (nothing to write) when a
    // coordinate is no finite number. Part starts outside the vertices are
    // held to them.
    static bool toGridRecord(const SHPObject& shape, gdrGridRecord& record);
    // One object into the tile: the fields in order, the text fields from
    // texts, the geometry bytes at "GEOM"; each field's RowOffset becomes its
    // offset. False when nothing was written.
    bool writeObject(gdrTile* tile, const std::vector<int32_t>& texts,
                     const std::vector<uint8_t>& geometry);
    // The text of a text field of the item's object; none for other fields.
    const char* textOf(const gdrField* field, const gdrDrawItem& item) const;
    // The screen position of a point object's geometry.
    bool screenPointOf(const gdrLayerRenderer& renderer, const gdrDrawItem& item,
                       gdrScreenPoint& point) const;

private:
    void closeSources();
    bool makeFields();
    bool internTexts(const uint8_t* record, std::vector<int32_t>& texts);
    void queueItem(gdrLayerRenderer& renderer, const gdrDrawPara& para, gdrDrawItem& item);
    void labelItem(gdrLayerRenderer& renderer, const gdrDrawPara& para, gdrDrawItem& item);

    SHPHandle m_shapes = nullptr;
    gdrDbfFile m_dbf;
    std::vector<uint8_t> m_object; // the object being written
};

// DataType 5: a point per shape, in the tile of its grid cell. A point's
// symbol and label are drawn only when its label found a place.
class gdrPointLayer : public gdrShapeLayer {
public:
    ~gdrPointLayer() override;
    int32_t dataType() const override { return kPoints; }
    // The tile of the connected stage's grid cell holding the point (64-bit
    // products); none without a stage.
    gdrTile* tileForPoint(uint32_t x, uint32_t y) const;

protected:
    int32_t shapeType() const override { return SHPT_POINT; }
    int32_t compileShape(const SHPObject& shape, const std::vector<int32_t>& texts) override;
    bool fillDrawItem(gdrLayerRenderer& renderer, const gdrField& geometry, const uint8_t* object,
                      int32_t size, gdrDrawItem& item) const override;
    void queueShape(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                    gdrDrawItem& item) override;
    void prepareLabelItem(gdrDrawItem& item, bool withCondition) const override;
    // Tries eight positions around the symbol.
    bool placeLabel(gdrLayerRenderer& renderer, const LabelRequest& request) override;
};

// DataType 6: per tile the runs of a polyline's segments that may cross it.
class gdrPolylineLayer : public gdrShapeLayer {
public:
    ~gdrPolylineLayer() override;
    int32_t dataType() const override { return kPolylines; }

    // The runs of the record in the tile as geometry bytes (run count, then
    // per run its vertex count, bounds and vertices); the number of runs.
    static int32_t splitRuns(const gdrGridRecord& record, const gdrTile& tile,
                             std::vector<uint8_t>& geometry);

protected:
    int32_t shapeType() const override { return SHPT_ARC; }
    int32_t compileShape(const SHPObject& shape, const std::vector<int32_t>& texts) override;
    bool fillDrawItem(gdrLayerRenderer& renderer, const gdrField& geometry, const uint8_t* object,
                      int32_t size, gdrDrawItem& item) const override;
    void queueShape(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                    gdrDrawItem& item) override;
    void prepareLabelItem(gdrDrawItem& item, bool withCondition) const override;
    // Lays the label along the first long enough visible segment.
    bool placeLabel(gdrLayerRenderer& renderer, const LabelRequest& request) override;
};

// DataType 7: per tile the intersection of a polygon with the tile.
class gdrPolygonLayer : public gdrShapeLayer {
public:
    ~gdrPolygonLayer() override;
    int32_t dataType() const override { return kPolygons; }
    // The draw list sorted by area, larger first.
    int32_t buildDrawList(gdrLayerRenderer* renderer) override;

protected:
    int32_t shapeType() const override { return SHPT_POLYGON; }
    int32_t compileShape(const SHPObject& shape, const std::vector<int32_t>& texts) override;
    bool fillDrawItem(gdrLayerRenderer& renderer, const gdrField& geometry, const uint8_t* object,
                      int32_t size, gdrDrawItem& item) const override;
    bool drawsFlaggedOnly() const override { return false; }
    void queueShape(gdrLayerRenderer& renderer, const gdrDrawPara& para,
                    gdrDrawItem& item) override;
    // Scans rows and columns inside the polygon.
    bool placeLabel(gdrLayerRenderer& renderer, const LabelRequest& request) override;
};
