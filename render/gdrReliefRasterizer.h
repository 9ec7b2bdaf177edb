#pragma once

#include "core/gdrColor.h"
#include "render/gdrWrittenRow.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <functional>
#include <vector>

class gdrDeferredSamples;
class gdrHeightColorCard;
class gdrHeightColorShader;
class gdrRasterLayer;
class gdrSampleBlocks;
class gdrRenderTarget;
struct gdrDrawContext;
struct gdrGlobeQuad;
struct gdrHeightColorEntry;

// Fills a render target with the raster layers of the current stage. Every
// visible mesh quad is drawn as a textured polygon: its four projected corners
// are clipped to the target, its left and right chains of edges are stepped
// row by row, and each row's span is filled by walking the texture
// coordinates across the quad's tile. Where a chain turns back upwards (a
// twisted quad), its edges are stepped into a left and a right row table
// first, later edges over earlier ones; both ways give a row the same values.
// The per-pixel work is one of eight span fillers, chosen once per call from
// the draw flags; the elevation fillers also store the sample of every pixel
// in the target's sample buffer. Where the elevation raster comes out in one
// colour whatever its samples (isOneColour), a call may draw it in that
// colour without reading a sample and leave the samples to be drawn when
// they are read (gdrDeferredSamples).
//
// The work storage (vertex lists, row tables, reciprocals) belongs to one
// instance; the frames share one through rasterize(context). The row tables
// hold one row per target row and only grow when a taller target comes.
class gdrReliefRasterizer {
public:
    // The span fillers.
    enum class Filler : uint8_t {
        None,
        Height,
        HeightSphere,
        HeightShaded,
        HeightShadedSphere,
        HeightBilinear,
        HeightShadedBilinear,
        Palette,
        PaletteSphere,
    };
    // The fillers of one call: elevation first, then the palette over it.
    struct Fillers {
        Filler elevation = Filler::None;
        Filler palette = Filler::None;
    };
    // Interpolation wins over sphere brightness, and sphere brightness needs
    // a zoom of at most 2; NoShading overrides ReliefShading.
    static Fillers chooseFillers(int32_t drawFlags, double zoom, bool hasElevation,
                                 bool hasPalette);
    // Whether an elevation raster drawn with these flags through this card
    // has one colour whatever its samples: an unshaded filler (shading
    // follows the heights) over a card whose entries all have one colour
    // (every filler writes alpha 255). Sphere brightness varies over the
    // globe, not with the samples.
    static bool isOneColour(int32_t drawFlags, double zoom, const gdrHeightColorCard& card);

    // A polygon vertex: target pixel, texture position inside the quad's tile
    // and sphere brightness.
    struct Vertex {
        int32_t x = 0;
        int32_t y = 0;
        double u = 0;
        double v = 0;
        double w = 0;
    };
    // Where one edge crosses one target row.
    struct EdgeRow {
        int32_t x = 0;
        double u = 0;
        double v = 0;
        double w = 0;
    };
    // Four clipping passes can at most add half the vertices each.
    static constexpr int32_t kMaxVertices = 32;
    // Height steps whose shading index is kept in a table.
    static constexpr int32_t kStepMemoSpan = 65535;

    // What is drawn into: width x height colours (0xAARRGGBB) and, for the
    // elevation fillers, as many samples. With clears set, filling it also
    // clears it (both buffers needed): every pixel no quad draws becomes
    // background and every sample no quad stores noSample, once
    // finishCanvas has cleared what no span drew.
    struct Canvas {
        uint32_t* colours = nullptr;
        int16_t* samples = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        bool clears = false;
        // How a clearing canvas is cleared. A row whole, just before its
        // first span: short spans of cheap pixels (the nearest samples, the
        // palette) are written to a row in cache, which a stream of clears
        // takes in faster than their own writes would, a miss at a time.
        // Unset, only what no span draws (no filler reads the target): the
        // bilinear fillers' pixels cost more than those misses. Each row
        // keeps what is written of it (gdrWrittenRow) and clears what that
        // asks for just before a span.
        bool clearsWholeRows = true;
        uint32_t background = 0;
        int16_t noSample = 0;
    };
    // One raster layer's samples in one tile: elevation tiles hold
    // tileHeight + 3 rows of tileWidth + 3 little-endian int16 (texture
    // coordinate (u, v) in the texel at row v + 1, column u + 1; the far
    // edges u = tileWidth and v = tileHeight begin the next tile's samples,
    // held in the border), palette tiles tileHeight rows of tileWidth bytes.
    struct Texture {
        const uint8_t* samples = nullptr;
        int32_t tileWidth = 0;
        int32_t tileHeight = 0;
        // Of an elevation tile where at hand: bounds of its samples by
        // blocks, so that the bilinear fillers see without reading them
        // whether a quad or a span reads one run of the card's samples.
        const gdrSampleBlocks* blocks = nullptr;
    };
    // The colour sources: the height-colour card, the relief shader and the
    // 256 palette colours.
    struct Paint {
        const gdrHeightColorCard* card = nullptr;
        const gdrHeightColorShader* shader = nullptr;
        const uint32_t* palette = nullptr;
    };

    gdrReliefRasterizer() = default;
    gdrReliefRasterizer(const gdrReliefRasterizer&) = delete;
    gdrReliefRasterizer& operator=(const gdrReliefRasterizer&) = delete;

    // Fills context.target from the renderer's visible quads with the fillers
    // that context.flags and the renderer's zoom choose, through the work
    // storage that all renderers share. Quads without samples of a raster
    // layer in their tile draw nothing of it. False, nothing drawn, when the
    // target is empty or the row tables cannot grow to its height. With a
    // background the target is left as clearing it to that colour (samples
    // kNoSample) before filling would leave it, also when filling fails.
    // With a record for deferred samples, an elevation raster of one colour
    // (isOneColour) without a palette raster is drawn in that colour without
    // reading a tile's samples (its tiles' raster data may be left packed,
    // gdrStage::loadTile); the quads it drew go into the record, and its
    // samples stay kNoSample until drawDeferredRow draws them. Otherwise the
    // record is emptied.
    static bool rasterize(gdrDrawContext& context, const gdrBgra* background = nullptr,
                          gdrDeferredSamples* deferred = nullptr);
    // The raster's samples in the tile of a grid cell, none when they
    // cannot be read.
    using TileSamples = std::function<const uint8_t*(int32_t cell)>;
    // Draws the samples of row y that the record left into the sample
    // buffer of the target it was made for (the target's colours stay),
    // exactly as the fill would have drawn them with the card (the one it was
    // drawn with), and marks the row drawn. Nothing when the row has none
    // left or the target's size changed since.
    static void drawDeferredRow(gdrDeferredSamples& deferred, const gdrRenderTarget& target,
                                int32_t y, const TileSamples& samplesOf,
                                const gdrHeightColorCard& card);

    // Whether the bilinear fillers take four pixels per step (AVX2, where the
    // processor has it); both ways give the same pixels. Tests switch it.
    static bool wideFills() { return s_wideFills; }
    static void setWideFills(bool on);

    // --- the steps, open for tests ---
    // Takes the canvas and sizes the row tables to its height; false (the
    // canvas not taken) when it is empty or the tables cannot grow.
    bool setCanvas(const Canvas& canvas);
    // Draws one quad (corners top-left, top-right, bottom-right, bottom-left)
    // with one filler. False, nothing drawn, when the texture has no samples
    // or a corner's texture position lies outside 0 .. tileWidth, 0 ..
    // tileHeight (a corner that belongs to another tile).
    bool drawQuad(Filler filler, const Paint& paint, const Texture& texture,
                  const Vertex (&corners)[4]);
    // Clears what no span drew of a clearing canvas (every row no span
    // reached, and the rest of each row that was not cleared whole); the
    // canvas then clears no more.
    void finishCanvas();

    // The vertex list that clipping works on.
    void setPolygon(const Vertex* vertices, int32_t count);
    const Vertex* polygon() const { return m_polygon; }
    // Sutherland-Hodgman against x >= 0, x < W, y >= 0, y < H, in place; the
    // remaining vertex count.
    int32_t clipPolygonToTarget();
    // The rows a.y .. b.y - 1 of the edge from a to b; nothing when b is not
    // below a.
    static void stepEdge(const Vertex& a, const Vertex& b, EdgeRow* table);
    // Step a vertex index around a list of count vertices.
    static void nextRingIndex(int32_t& i, int32_t count) { i = i + 1 < count ? i + 1 : 0; }
    static void prevRingIndex(int32_t& i, int32_t count) { i = i > 0 ? i - 1 : count - 1; }

private:
    template <class Pixel> friend class gdrQuadWalker;

    // rasterize with this instance's work storage.
    bool fill(gdrDrawContext& context, const gdrBgra* background, gdrDeferredSamples* deferred);
    // drawDeferredRow with this instance's work storage.
    void drawRowSamples(gdrDeferredSamples& deferred, const gdrRenderTarget& target, int32_t y,
                        const TileSamples& samplesOf, const gdrHeightColorCard& card);
    // The buffers of a clearing canvas, as bits.
    static constexpr int32_t kColourBuffer = 1;
    static constexpr int32_t kSampleBuffer = 2;
    // Clears a run of pixels of row y in the buffers.
    template <int32_t kBuffers> void clearRun(int32_t y, const gdrWrittenRow::Run& run);
    // Clears what is not written of row y in the buffers.
    template <int32_t kBuffers> void clearUnwritten(int32_t y, const gdrWrittenRow& written);
    // Before a span of the filler draws pixels first .. end - 1 of row y of
    // a clearing canvas: in the buffers it draws, adds the span to what is
    // written of the row and clears what that asks for.
    template <class Pixel> void clearBeside(int32_t y, int32_t first, int32_t end);
    // Gives the samples a record of their own, what is written of the
    // colours so far, before the first span that draws only one of them.
    void takeSamplesApart();
    // The shading index byte of every whole height step d in -kStepMemoSpan
    // .. kStepMemoSpan, at [d]; rebuilt when the height scale changes.
    const uint8_t* stepMemo(double heightScale);
    // Calls visit(walker) with the quad walker of the filler bound to the
    // paint; false when the paint lacks what the filler reads.
    template <class Visit> bool withWalker(Filler filler, const Paint& paint, Visit&& visit);
    // Draws the quads' textures of one raster slot with one filler.
    void drawLayer(Filler filler, const Paint& paint, const gdrRasterLayer& layer, int32_t slot,
                   const std::vector<gdrGlobeQuad*>& quads);
    // Draws the elevation quads in the colour of one-colour fillers
    // (Height, HeightSphere, HeightBilinear) and records them.
    void drawOneColourLayer(Filler filler, gdrBgra colour, const gdrRasterLayer& layer,
                            const std::vector<gdrGlobeQuad*>& quads, gdrDeferredSamples& deferred);
    // A quad's corners in the canvas with the texture position of a raster
    // slot; false when a projected corner is not finite.
    bool quadCorners(const gdrGlobeQuad& quad, int32_t slot, Vertex (&corners)[4]) const;

    // Whether every vertex lies in 0 .. W - 1, 0 .. H - 1.
    bool polygonInside() const;
    // The four clipping passes.
    int32_t clipPolygon();
    // stepEdge with the reciprocal of the edge's height given; the
    // brightness only where the filler reads it.
    template <bool kBrightness>
    static void stepRows(const Vertex& a, const Vertex& b, double reciprocal, EdgeRow* table);
    // The top vertex (smallest y, the earliest on equal y) and the bottom
    // vertex (largest y, likewise) of the polygon.
    void findExtremes(int32_t& first, int32_t& last) const;
    // Whether the left chain (backwards from first) and the right chain
    // (forwards) both run from first down to last without turning back.
    bool chainsDescend(int32_t first, int32_t last) const;
    // Steps both chains into the row tables.
    template <bool kBrightness> void stepChains(int32_t first, int32_t last);
    // The span of row y between the left and the right edge.
    template <class Pixel>
    void fillRow(const Pixel& pixel, int32_t y, int32_t leftX, __m128d leftUV, double leftW,
                 int32_t rightX, __m128d rightUV, double rightW);
    // The rows top .. bottom - 1 from the row tables.
    template <class Pixel> void fillRows(const Pixel& pixel, int32_t top, int32_t bottom);
    // The rows of descending chains, their edges stepped along.
    template <class Pixel> void walkRows(const Pixel& pixel, int32_t first, int32_t last);
    template <class Pixel> bool drawPolygon(const Pixel& pixel);

    static bool s_wideFills;

    Canvas m_canvas;
    // The rows spans are filled in (all but while deferred samples are drawn).
    int32_t m_rowBegin = 0;
    int32_t m_rowEnd = INT32_MAX;
    Vertex m_polygon[kMaxVertices];
    Vertex m_scratch[kMaxVertices];
    int32_t m_count = 0;
    std::vector<EdgeRow> m_left;
    std::vector<EdgeRow> m_right;
    // 1 / k at [k] for every edge height and span width the canvas allows.
    std::vector<double> m_reciprocals;
    // Per canvas row while it clears: what is written of its colours, and
    // of its samples where they are apart; until then every span has drawn
    // both, and the samples are written as the colours are.
    std::vector<gdrWrittenRow> m_writtenColours;
    std::vector<gdrWrittenRow> m_writtenSamples;
    bool m_samplesApart = false;
    std::vector<uint8_t> m_stepBytes;
    double m_stepScale = 0;
};

// The elevation samples of a relief that gdrReliefRasterizer::rasterize drew
// in one colour without reading them: the quads it drew, with the corners it
// drew them by, so that the samples of a row can be drawn when the row is
// read. Belongs to one target; whoever changes the target's samples empties
// it.
class gdrDeferredSamples {
public:
    gdrDeferredSamples() = default;
    gdrDeferredSamples(const gdrDeferredSamples&) = delete;
    gdrDeferredSamples& operator=(const gdrDeferredSamples&) = delete;

    // Whether row y has samples left to draw.
    bool isRowPending(int32_t y) const {
        return y >= 0 && size_t(y) < m_pendingRows.size() && m_pendingRows[size_t(y)];
    }
    bool isEmpty() const { return m_quads.empty(); }
    // Nothing left to draw.
    void clear();
    // The raster whose samples are left.
    const gdrRasterLayer* layer() const { return m_layer; }

private:
    friend class gdrReliefRasterizer;

    struct Quad {
        int32_t cell = 0;
        int32_t top = 0; // the rows the corners span, held to the target
        int32_t bottom = 0;
        gdrReliefRasterizer::Vertex corners[4];
    };

    // Starts a record of at most `quads` quads for a fill of width x height
    // by the raster; false (the record empty) without the memory for it.
    bool begin(const gdrRasterLayer& layer, bool bilinear, int32_t width, int32_t height,
               size_t quads);
    void add(int32_t cell, const gdrReliefRasterizer::Vertex (&corners)[4]);

    const gdrRasterLayer* m_layer = nullptr;
    bool m_bilinear = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<Quad> m_quads;
    std::vector<uint8_t> m_pendingRows;
};
