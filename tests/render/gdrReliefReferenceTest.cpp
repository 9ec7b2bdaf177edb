// The relief of whole frames against a plain reference: every quad clipped
// by the four Sutherland-Hodgman passes, its chains stepped edge by edge into
// two row tables, and every pixel of every span filled on its own from the
// card and the shader. The rasterizer's fast paths (texel reuse, the height
// step memo, packed arithmetic, edges walked along with the rows, rows
// cleared while filling) must give the same bytes for every view.

#include "reliefFixture.h"
#include "viewGeometry.h"

#include "map/gdrDatabase.h"
#include "map/gdrHeightColorCard.h"
#include "map/gdrHeightColorShader.h"
#include "map/gdrRasterLayer.h"
#include "render/gdrReliefRasterizer.h"
#include "render/gdrRenderer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    double u = 0;
    double v = 0;
    double w = 0;
};

// One Sutherland-Hodgman pass; axis 0 clips x, 1 clips y; keepBelow keeps
// values < bound, else values >= bound.
std::vector<Point> clipPass(const std::vector<Point>& in, int axis, int32_t bound, bool keepBelow) {
    std::vector<Point> out;
    if (in.empty())
        return out;
    const auto coordinate = [axis](const Point& p) { return axis == 0 ? p.x : p.y; };
    const auto inside = [&](const Point& p) {
        return keepBelow ? coordinate(p) < bound : coordinate(p) >= bound;
    };
    Point prev = in.back();
    for (const Point& cur : in) {
        if (inside(cur) != inside(prev)) {
            const double t =
                (double(bound) - coordinate(cur)) / (double(coordinate(prev)) - coordinate(cur));
            Point cross;
            cross.u = cur.u + t * (prev.u - cur.u);
            cross.v = cur.v + t * (prev.v - cur.v);
            cross.w = cur.w + t * (prev.w - cur.w);
            if (axis == 0) {
                cross.x = bound;
                cross.y = int32_t(cur.y + t * (double(prev.y) - cur.y));
            } else {
                cross.x = int32_t(cur.x + t * (double(prev.x) - cur.x));
                cross.y = bound;
            }
            out.push_back(cross);
        }
        if (inside(cur))
            out.push_back(cur);
        prev = cur;
    }
    return out;
}

// The reference rasterizer over one canvas.
class ReferenceRelief {
public:
    ReferenceRelief(int32_t width, int32_t height, uint32_t background)
        : colours(size_t(width) * size_t(height), background),
          samples(size_t(width) * size_t(height), gdrRenderTarget::kNoSample), m_width(width),
          m_height(height), m_left(size_t(height)), m_right(size_t(height)) {}

    // Both rasters of the renderer's visible quads, with the fillers the
    // flags choose.
    void draw(const gdrRenderer& renderer, uint8_t flags) {
        gdrDatabase& database = *renderer.database();
        const auto fillers = gdrReliefRasterizer::chooseFillers(
            flags, renderer.zoom(), renderer.elevationLayer(), renderer.paletteLayer());
        m_card = &database.currentCard();
        m_shader = &database.shader();
        if (renderer.elevationLayer())
            drawLayer(renderer, *renderer.elevationLayer(), gdrGlobeQuad::kElevation,
                      fillers.elevation);
        if (renderer.paletteLayer()) {
            m_palette = &renderer.paletteLayer()->colorTable();
            drawLayer(renderer, *renderer.paletteLayer(), gdrGlobeQuad::kPalette, fillers.palette);
        }
    }

    std::vector<uint32_t> colours;
    std::vector<int16_t> samples;

private:
    using Filler = gdrReliefRasterizer::Filler;

    void drawLayer(const gdrRenderer& renderer, const gdrRasterLayer& layer, int slot,
                   Filler filler) {
        m_tileWidth = layer.tileWidth();
        m_tileHeight = layer.tileHeight();
        m_rowSamples = m_tileWidth + 3;
        for (const gdrGlobeQuad* quad : renderer.visibleQuads()) {
            m_texture = quad->textured[slot] ? layer.tileSamples(quad->cell) : nullptr;
            if (!m_texture)
                continue;
            std::vector<Point> polygon;
            bool drawn = true;
            for (int i = 0; i < gdrGlobeQuad::kCorners && drawn; ++i) {
                const gdrGlobeVertex& corner = *quad->corners[i];
                drawn = std::isfinite(corner.px) && std::isfinite(corner.py);
                if (!drawn)
                    break;
                Point p;
                p.x = int32_t(std::clamp(m_width * 0.5 + corner.px, -2147483648.0, 2147483647.0));
                p.y = int32_t(std::clamp(m_height * 0.5 - corner.py, -2147483648.0, 2147483647.0));
                p.u = quad->texture[slot][i].u;
                p.v = quad->texture[slot][i].v;
                p.w = corner.brightness;
                // A corner beyond the tile's far edges refuses the quad.
                drawn = p.u >= 0 && p.v >= 0 && p.u <= m_tileWidth && p.v <= m_tileHeight;
                polygon.push_back(p);
            }
            if (drawn)
                drawPolygon(polygon, filler);
        }
    }

    // The rows of the edge from a to b: x by the truncated formula, u, v
    // and w advanced by one step per row, w stored as 0 when negative.
    static void stepEdge(const Point& a, const Point& b, std::vector<Point>& table) {
        const int32_t dy = b.y - a.y;
        if (dy <= 0)
            return;
        const double reciprocal = 1.0 / dy;
        const double du = (b.u - a.u) * reciprocal;
        const double dv = (b.v - a.v) * reciprocal;
        const double dw = (b.w - a.w) * reciprocal;
        double u = a.u;
        double v = a.v;
        double w = a.w;
        for (int32_t k = 0; k < dy; ++k, u += du, v += dv, w += dw) {
            Point& row = table[size_t(a.y + k)];
            row.x = int32_t(a.x + double(k) * (b.x - a.x) / dy);
            row.u = u;
            row.v = v;
            row.w = std::max(w, 0.0);
        }
    }

    void drawPolygon(std::vector<Point> polygon, Filler filler) {
        polygon = clipPass(polygon, 0, 0, false);
        polygon = clipPass(polygon, 0, m_width, true);
        polygon = clipPass(polygon, 1, 0, false);
        polygon = clipPass(polygon, 1, m_height, true);
        const auto count = int32_t(polygon.size());
        if (count == 0)
            return;
        int32_t top = 0;
        int32_t bottom = 0;
        for (int32_t i = 1; i < count; ++i) {
            top = polygon[size_t(i)].y < polygon[size_t(top)].y ? i : top;
            bottom = polygon[size_t(i)].y > polygon[size_t(bottom)].y ? i : bottom;
        }
        for (int32_t i = top; i != bottom; i = (i + count - 1) % count)
            stepEdge(polygon[size_t(i)], polygon[size_t((i + count - 1) % count)], m_left);
        for (int32_t i = top; i != bottom; i = (i + 1) % count)
            stepEdge(polygon[size_t(i)], polygon[size_t((i + 1) % count)], m_right);
        for (int32_t y = polygon[size_t(top)].y; y < polygon[size_t(bottom)].y; ++y) {
            const Point& l = m_left[size_t(y)];
            const Point& r = m_right[size_t(y)];
            const int32_t n = r.x - l.x;
            if (n <= 0)
                continue;
            const double reciprocal = 1.0 / n;
            const double du = (r.u - l.u) * reciprocal;
            const double dv = (r.v - l.v) * reciprocal;
            const double dw = (r.w - l.w) * reciprocal;
            double u = l.u;
            double v = l.v;
            double w = l.w;
            for (int32_t x = l.x; x < r.x; ++x, u += du, v += dv, w += dw) {
                if (x >= 0 && x < m_width)
                    fillPixel(filler, size_t(y) * size_t(m_width) + size_t(x), u, v, w);
            }
        }
    }

    int16_t sample(int32_t column, int32_t row) const {
        int16_t s;
        std::memcpy(&s, m_texture + 2 * (size_t(row) * size_t(m_rowSamples) + size_t(column)), 2);
        return s;
    }
    double blend(int32_t column, int32_t row, double fx) const {
        const double s = sample(column, row);
        return s + fx * (sample(column + 1, row) - s);
    }
    double height(int32_t column, int32_t row) const {
        return m_card->heightAt(sample(column, row));
    }
    double blendHeight(int32_t column, int32_t row, double fx) const {
        const double h = height(column, row);
        return h + fx * (height(column + 1, row) - h);
    }
    // The card height blended down from (column, row).
    double heightAt(int32_t column, int32_t row, double fx, double fy) const {
        const double top = blendHeight(column, row, fx);
        return top + fy * (blendHeight(column, row + 1, fx) - top);
    }
    // Whether the card's heights rise by one from sample to sample over the
    // span of the samples.
    bool heightsRiseByOne(const std::vector<int16_t>& samples) const {
        const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
        for (int32_t s = *lowest; s < *highest; ++s)
            if (m_card->heightAt(int16_t(s + 1)) != int64_t(m_card->heightAt(int16_t(s))) + 1)
                return false;
        return true;
    }
    bool sameRun(int16_t a, int16_t b) const { return heightsRiseByOne({a, b}); }
    // The sample of height h in the run of sample s, where the run holds one.
    bool runHolds(int16_t s, double h, int16_t& held) const {
        const double t = h - (double(m_card->heightAt(s)) - s);
        if (t < INT16_MIN || t > INT16_MAX)
            return false;
        held = int16_t(int32_t(t));
        return sameRun(held, s);
    }
    // The colour the run of sample s gives height h, where it holds h.
    bool colourOf(int16_t s, double h, uint32_t& colour) const {
        int16_t held;
        gdrBgra entry;
        if (!runHolds(s, h, held) || !m_card->colorAt(held, entry))
            return false;
        colour = entry.value() & 0xFFFFFFu;
        return true;
    }
    // Whether the run of sample a shows corner b (sample b) as b's run does
    // at the blended height h.
    bool agrees(int16_t a, int16_t b, double h) const {
        if (sameRun(a, b))
            return true;
        const double hb = m_card->heightAt(b);
        uint32_t x;
        uint32_t y;
        if (!colourOf(a, hb, x) || !colourOf(b, hb, y) || x != y)
            return false;
        return !colourOf(a, h, x) || !colourOf(b, h, y) || x == y;
    }
    // The sample a bilinear pixel of blended height h shows: the blended
    // sample where its card height differs from h by at most the card's
    // smaller step to a neighbouring sample (at least 1). Else a corner's
    // run: the first (in corner order) that shows every corner as it is; of
    // two runs on alternate corners that show no corner of each other, that of the diagonal with
    // the larger sum of heights (on a tie the higher samples) unless a corner of the other weighs
    // over one half; otherwise the run that shows the largest weight of corners as they are (then
    // the largest weight of its own corners, then the first corner). It shows the weighted mean of
    // the heights of those corners.
    int16_t shown(int32_t su, int32_t sv, double value, double fx, double fy, double h) const {
        const auto blended = int16_t(int32_t(value));
        const double at = m_card->heightAt(blended);
        const double below =
            blended > INT16_MIN ? std::fabs(at - m_card->heightAt(int16_t(blended - 1))) : 1e300;
        const double above =
            blended < INT16_MAX ? std::fabs(m_card->heightAt(int16_t(blended + 1)) - at) : 1e300;
        if (std::fabs(at - h) <= std::max(std::min(below, above), 1.0))
            return blended;
        const int16_t corners[4] = {sample(su, sv), sample(su + 1, sv), sample(su, sv + 1),
                                    sample(su + 1, sv + 1)};
        const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
        const auto heightOf = [&](int i) { return double(m_card->heightAt(corners[i])); };
        int pick = -1;
        for (int i = 0; i < 4 && pick < 0; ++i) {
            bool all = true;
            for (int j = 0; j < 4; ++j)
                all = all && agrees(corners[i], corners[j], h);
            if (all)
                pick = i;
        }
        if (pick >= 0) {
            // Shows every corner as it is.
        } else if (sameRun(corners[0], corners[3]) && sameRun(corners[1], corners[2]) &&
                   !sameRun(corners[0], corners[1]) && !agrees(corners[0], corners[1], h) &&
                   !agrees(corners[0], corners[2], h) && !agrees(corners[1], corners[0], h) &&
                   !agrees(corners[1], corners[3], h)) {
            const double falling = heightOf(0) + heightOf(3);
            const double rising = heightOf(1) + heightOf(2);
            const bool fallingJoins =
                falling > rising || (falling == rising && corners[0] > corners[1]);
            pick = fallingJoins ? 0 : 1;
            for (const int other : fallingJoins ? std::vector<int>{1, 2} : std::vector<int>{0, 3})
                if (weights[other] > 0.5)
                    pick = other;
        } else {
            double bestShown = -1;
            double bestOwn = -1;
            for (int i = 0; i < 4; ++i) {
                double shownWeight = 0;
                double own = 0;
                for (int j = 0; j < 4; ++j) {
                    if (agrees(corners[i], corners[j], h))
                        shownWeight += weights[j];
                    if (sameRun(corners[i], corners[j]))
                        own += weights[j];
                }
                if (shownWeight > bestShown || (shownWeight == bestShown && own > bestOwn)) {
                    pick = i;
                    bestShown = shownWeight;
                    bestOwn = own;
                }
            }
        }
        double total = 0;
        double sum = 0;
        double low = heightOf(pick);
        double high = low;
        for (int j = 0; j < 4; ++j)
            if (agrees(corners[pick], corners[j], h)) {
                total += weights[j];
                sum += weights[j] * heightOf(j);
                low = std::min(low, heightOf(j));
                high = std::max(high, heightOf(j));
            }
        int16_t held = corners[pick];
        runHolds(corners[pick], total > 0 ? std::clamp(sum / total, low, high) : low, held);
        return held;
    }
    static uint32_t scaled(gdrBgra colour, double factor) {
        return gdrBgra{uint8_t(colour.blue * factor), uint8_t(colour.green * factor),
                       uint8_t(colour.red * factor), 0}
                   .value() |
               kOpaque;
    }
    uint32_t shaded(double h0, double h1, double h2, int16_t s, bool dimmed, double w) const {
        gdrBgra colour;
        m_card->colorAt(s, colour);
        gdrBgra out{};
        if (dimmed)
            m_shader->shadeDimmed(h0, h1, h2, colour, out, w);
        else
            m_shader->shade(h0, h1, h2, colour, out);
        return out.value() | kOpaque;
    }

    void fillPixel(Filler filler, size_t at, double u, double v, double w) {
        const auto su = int32_t(u + 1);
        const auto sv = int32_t(v + 1);
        int16_t s = 0;
        uint32_t colour = 0;
        gdrBgra entry;
        switch (filler) {
        case Filler::Height:
        case Filler::HeightSphere:
            s = sample(su, sv);
            m_card->colorAt(s, entry);
            colour = filler == Filler::Height ? entry.value() | kOpaque : scaled(entry, w);
            break;
        case Filler::HeightShaded:
        case Filler::HeightShadedSphere:
            s = sample(su, sv);
            colour = shaded(m_card->heightAt(s), m_card->heightAt(sample(su + 1, sv)),
                            m_card->heightAt(sample(su, sv + 1)), s,
                            filler == Filler::HeightShadedSphere, w);
            break;
        case Filler::HeightBilinear:
        case Filler::HeightShadedBilinear: {
            // Values at the middles of their texels.
            const auto x0 = int32_t(u + 0.5);
            const auto y0 = int32_t(v + 0.5);
            const double fx = (u + 0.5) - x0;
            const double fy = (v + 0.5) - y0;
            const double i00 = blend(x0, y0, fx);
            const double i01 = blend(x0, y0 + 1, fx);
            const double value = i00 + fy * (i01 - i00);
            const bool shadedFill = filler == Filler::HeightShadedBilinear;
            // The samples the pixel reads: 2 x 2, for the light 3 x 2 and
            // two of the row below.
            std::vector<int16_t> read = {sample(x0, y0), sample(x0 + 1, y0), sample(x0, y0 + 1),
                                         sample(x0 + 1, y0 + 1)};
            if (shadedFill)
                read.insert(read.end(), {sample(x0 + 2, y0), sample(x0 + 2, y0 + 1),
                                         sample(x0, y0 + 2), sample(x0 + 1, y0 + 2)});
            if (heightsRiseByOne(read)) {
                // The blended samples as heights, the blended sample shown.
                s = int16_t(int32_t(value));
                if (!shadedFill) {
                    m_card->colorAt(s, entry);
                    colour = entry.value() | kOpaque;
                    break;
                }
                const double i10 = blend(x0 + 1, y0, fx);
                const double i11 = blend(x0 + 1, y0 + 1, fx);
                colour = shaded(value, i10 + fy * (i11 - i10),
                                i01 + fy * (blend(x0, y0 + 2, fx) - i01), s, false, w);
                break;
            }
            const double h0 = heightAt(x0, y0, fx, fy);
            s = shown(x0, y0, value, fx, fy, h0);
            if (!shadedFill) {
                m_card->colorAt(s, entry);
                colour = entry.value() | kOpaque;
                break;
            }
            colour =
                shaded(h0, heightAt(x0 + 1, y0, fx, fy), heightAt(x0, y0 + 1, fx, fy), s, false, w);
            break;
        }
        case Filler::Palette:
        case Filler::PaletteSphere: {
            // The far edges show the last texel: palette tiles have no border.
            const int32_t column = std::min(int32_t(u), m_tileWidth - 1);
            const int32_t row = std::min(int32_t(v), m_tileHeight - 1);
            const uint8_t index = m_texture[size_t(row) * size_t(m_tileWidth) + size_t(column)];
            const gdrBgra table = *m_palette->entry(index);
            colours[at] = filler == Filler::Palette ? table.value() | kOpaque : scaled(table, w);
            return;
        }
        case Filler::None:
            return;
        }
        colours[at] = colour;
        samples[at] = s;
    }

    int32_t m_width;
    int32_t m_height;
    std::vector<Point> m_left;
    std::vector<Point> m_right;
    const gdrHeightColorCard* m_card = nullptr;
    const gdrHeightColorShader* m_shader = nullptr;
    const gdrColorTable* m_palette = nullptr;
    const uint8_t* m_texture = nullptr;
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_rowSamples = 0;
};

// A colour scheme for the card: the fixture's (heights equal the samples),
// or colours and heights scattered by a hash over a span of heights (beyond
// 65535 the shaded fillers cannot take the height steps from their memo).
void scatterCard(gdrHeightColorCard& card, int32_t heightSpan) {
    for (int32_t i = 0; i < gdrHeightColorCard::kEntryCount; ++i) {
        const uint32_t hash = uint32_t(i) * 2654435761u;
        const gdrBgra colour{uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24), 255};
        card.colorRamp(i, i, colour, colour);
        const auto height = int32_t(int64_t(hash % uint32_t(heightSpan + 1)) - heightSpan / 2);
        card.heightRamp(i, i, height, height);
    }
}

// The fixture's card with a band of samples that have heights of their own,
// far from their values and overlapping those of other samples (as the land
// below sea level has beside the sea floor), and a colour of their own.
void bandCard(gdrHeightColorCard& card) {
    constexpr int32_t kFirst = 5000;
    constexpr int32_t kLast = 6000;
    const gdrBgra colour{40, 200, 90, 255};
    card.colorRamp(kFirst + gdrHeightColorCard::kSampleOffset,
                   kLast + gdrHeightColorCard::kSampleOffset, colour, colour);
    card.heightRamp(kFirst + gdrHeightColorCard::kSampleOffset,
                    kLast + gdrHeightColorCard::kSampleOffset, -1000, 0);
}

// Every pixel and sample of the target equals the reference (the first
// few differences are reported).
void expectReference(const gdrRenderTarget& target, const ReferenceRelief& reference) {
    int32_t differences = 0;
    for (int32_t y = 0; y < target.height() && differences < 5; ++y) {
        for (int32_t x = 0; x < target.width() && differences < 5; ++x) {
            const size_t i = size_t(y) * size_t(target.width()) + size_t(x);
            if (*target.pixelAt(x, y) != reference.colours[i] ||
                *target.sampleAt(x, y) != reference.samples[i]) {
                ++differences;
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                              << *target.pixelAt(x, y) << " / " << reference.colours[i] << std::dec
                              << ", sample " << *target.sampleAt(x, y) << " / "
                              << reference.samples[i];
            }
        }
    }
}

struct View {
    const char* name;
    double latitude;
    double longitude;
    double zoom;
    uint8_t flags;
    int32_t heightSpan; // 0: the fixture's card
    double heightAmp;
    double lightU;
    double lightV;
    bool palette;
    bool interpolate;
    int32_t meshSize;
    bool band = false; // the fixture's card with bandCard
};

} // namespace

TEST(ReliefReference, FramesEqualThePlainRasterizerByteForByte) {
    constexpr auto kShaded = uint8_t(gdrDrawFlag::ReliefShading);
    constexpr auto kSphere = uint8_t(gdrDrawFlag::SphereShading);
    const View views[] = {
        {"whole globe, plain colours", 0.2, 2.0, 1, 0, 0, 1, 1.57, 1.05, false, false, 129},
        {"whole globe, sphere brightness", -0.3, 4.0, 1.5, kSphere, 0, 1, 1.57, 1.05, false, false,
         129},
        {"shaded, memo of the fixture card", 0.6, 1.0, 3, kShaded, 0, 2, 1.57, 1.05, false, false,
         129},
        {"shaded, scattered card in the memo", -0.9, 5.5, 2, kShaded, 30000, 40, 0.4, 0.7, false,
         false, 129},
        {"shaded, heights beyond the memo", 0.1, 3.0, 7, kShaded, 120000, 3, 2.5, 0.3, false, false,
         129},
        {"shaded, steepest light beyond the memo", 0.7, 1.4, 2, kShaded | kSphere, 120000, 1e9, 1.3,
         0.6, false, false, 129},
        {"shaded sphere, magnified", 1.3, 0.3, 2, kShaded | kSphere, 30000, 8, 1.0, 1.2, false,
         false, 129},
        {"shaded sphere beyond the memo", -0.2, 2.2, 1, kShaded | kSphere, 120000, 1, 1.57, 1.05,
         false, false, 129},
        {"bilinear", 0.4, 3.5, 5, 0, 30000, 1, 1.57, 1.05, false, true, 129},
        {"bilinear, a band of samples with heights of their own", 0.4, 3.5, 5, 0, 0, 1, 1.57, 1.05,
         false, true, 129, true},
        {"shaded bilinear, a band of samples with heights of their own", -0.2, 2.0, 8, kShaded, 0,
         40, 1.57, 1.05, false, true, 129, true},
        // Bilinear shading takes the blended card heights: a strong light
        // makes every small step of the fixture's samples count.
        {"shaded bilinear", -1.1, 1.7, 12, kShaded | kSphere, 30000, 300, 0.9, 0.9, false, true,
         129},
        {"shaded bilinear, close up", 0.05, 0.05, 40, kShaded, 0, 1000, 1.57, 1.05, false, true,
         129},
        // The largest height scale: light indices of steps beyond 32 bits.
        {"shaded bilinear, steepest light", 0.3, 2.9, 2, kShaded, 0, 1e9, 1.2, 0.8, false, true,
         129},
        {"palette over elevation", 0.3, 4.4, 2, kShaded, 0, 2, 1.57, 1.05, true, false, 129},
        {"palette with sphere brightness", 0.3, 4.4, 1, kSphere, 0, 1, 1.57, 1.05, true, false,
         129},
        {"coarse mesh, quads split at tiles", 0.5, 2.5, 2, kShaded, 30000, 3, 1.57, 1.05, false,
         false, 9},
    };
    const gdrBgra background{12, 34, 56, 255};
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        ReliefOptions options;
        options.stageCount = view.meshSize < 129 ? 3 : 1;
        options.rasterStage = options.stageCount - 1;
        options.interpolScale = view.interpolate ? 1e12 : 0;
        options.absMinScale = 1;
        if (view.palette) {
            options.paletteWidth = 131;
            options.paletteHeight = 67;
        }
        ReliefFixture relief;
        gdrDatabase database;
        ASSERT_TRUE(relief.open(options, database));
        if (view.heightSpan > 0)
            scatterCard(database.currentCard(), view.heightSpan);
        if (view.band)
            bandCard(database.currentCard());
        database.shader().setHeightAmp(view.heightAmp);
        database.shader().setLightAngles(view.lightU, view.lightV);
        gdrRenderer renderer;
        renderer.setDatabase(&database);
        gdrViewGeometry geometry = viewGeometry(320, 240, 32);
        geometry.background = background;
        renderer.setGeometry(geometry);
        ASSERT_TRUE(renderer.mesh().resize(view.meshSize, view.meshSize));
        renderer.setCentre(view.latitude, view.longitude);
        renderer.setZoom(view.zoom);
        renderer.setDrawFlags(view.flags, ~view.flags & 0xFF);
        QImage canvas(320, 240, QImage::Format_RGB32);
        {
            QPainter painter(&canvas);
            ASSERT_EQ(renderer.render(painter, canvas.rect()), 0);
        }
        ASSERT_FALSE(renderer.visibleQuads().empty());
        if (gdrPaletteLayer* palette = renderer.paletteLayer()) {
            for (int32_t i = 0; i < 256; ++i)
                *palette->colorTable().entry(i) =
                    gdrBgra{uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i), 0};
        }

        const auto flags = uint8_t(view.flags | (view.interpolate ? gdrDrawFlag::Interpolate : 0));
        ReferenceRelief reference(320, 240, background.value());
        reference.draw(renderer, flags);
        // Four pixels at a time (where the processor can) and one at a time.
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(wide ? "wide fills" : "pair fills");
            gdrReliefRasterizer::setWideFills(wide);
            // The frames' way: the target cleared while the relief is drawn,
            // over stale pixels and samples.
            gdrRenderTarget target;
            ASSERT_TRUE(target.create(320, 240));
            target.clear(gdrBgra{1, 2, 3, 4}, 1234);
            gdrDrawContext context{nullptr, flags, &target, &renderer};
            ASSERT_TRUE(gdrReliefRasterizer::rasterize(context, &background));
            expectReference(target, reference);
        }
        gdrReliefRasterizer::setWideFills(true);
        // The view is mostly relief, and the full frame (which chose the
        // interpolation from the scale) drew the same samples.
        const auto drawn = std::count_if(reference.samples.begin(), reference.samples.end(),
                                         [](int16_t s) { return s != gdrRenderTarget::kNoSample; });
        EXPECT_GT(drawn, 320 * 240 / 4);
        EXPECT_EQ(std::memcmp(renderer.screenTarget().sampleData(), reference.samples.data(),
                              size_t(320) * 240 * 2),
                  0);
    }
}
