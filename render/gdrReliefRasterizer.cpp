#include "render/gdrReliefRasterizer.h"

#include "map/gdrDatabase.h"
#include "map/gdrHeightColorCard.h"
#include "map/gdrHeightColorShader.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrSampleBlocks.h"
#include "render/gdrGlobeMesh.h"
#include "render/gdrRenderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <new>

namespace {

static_assert(std::endian::native == std::endian::little,
              "tile samples and colours are read in place as little-endian values");

constexpr uint32_t kOpaque = 0xFF000000u;
// Texture steps per pixel (|du| + |dv|) below which a span looks for texels
// shared by neighbouring pixels.
constexpr double kReuseStepLimit = 0.5;
// Rows ahead of the one being filled whose samples are asked for.
constexpr double kPrefetchRows = 2;

int16_t sampleAt(const uint8_t* bytes) {
    int16_t sample;
    std::memcpy(&sample, bytes, sizeof sample);
    return sample;
}

uint32_t valueOf(gdrBgra colour) {
    uint32_t value;
    std::memcpy(&value, &colour, sizeof value);
    return value;
}

// Blue, green and red of a colour each times a factor in 0 .. 1, truncated
// (alpha 0): two channels per packed multiplication and truncation, with the
// same double products as one channel at a time.
[[gnu::always_inline]] inline uint32_t scaled(uint32_t colour, double factor) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i channels =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(colour)), zero), zero);
    const __m128d f = _mm_set1_pd(factor);
    const __m128i blueGreen = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(channels), f));
    const __m128i redAlpha =
        _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(channels, 8)), f));
    const __m128i products = _mm_unpacklo_epi64(blueGreen, redAlpha);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(products, zero), zero);
    return uint32_t(_mm_cvtsi128_si32(bytes)) & 0x00FFFFFFu;
}

// --- colour tones -------------------------------------------------------------
// A tone turns the colour of a texel into the colour of a pixel in two steps:
// texelColour() for what depends on the texel alone, pixelColour() for the
// sphere brightness w of the pixel. Every filler writes alpha 255: the
// target's image is an RGB32 image.

// The colour as it is.
struct FullColour {
    static constexpr bool kBrightness = false;
    static uint32_t texelColour(uint32_t colour) { return colour | kOpaque; }
    static uint32_t pixelColour(uint32_t texel, double /*w*/) { return texel; }
};

// The colour times the sphere brightness.
struct SphereColour {
    static constexpr bool kBrightness = true;
    static uint32_t texelColour(uint32_t colour) { return colour; }
    static uint32_t pixelColour(uint32_t texel, double w) { return scaled(texel, w) | kOpaque; }
};

// The shader's light (gdrHeightColorShader::shade and shadeDimmed) computed
// in place: the table row and column of a height step are the low byte of
// trunc(step x heightScale + 128). With kMemo the byte of a whole step comes
// from the rasterizer's memo, which must cover every step between two heights
// of the card.
template <bool kMemo> struct ReliefLight {
    static constexpr bool kUsesMemo = kMemo;
    const double* intensities = nullptr;
    double heightScale = 0;
    const uint8_t* stepBytes = nullptr; // the byte of step d at stepBytes[d]

    int32_t stepIndex(double step) const {
        return int32_t(int64_t(step * heightScale + 128.0) & 0xFF);
    }
    int32_t stepIndex(int64_t step) const {
        if constexpr (kMemo)
            return stepBytes[step];
        else
            return stepIndex(double(step));
    }
    // The intensity for the steps to the right and lower neighbour.
    template <class Step> double intensity(Step right, Step below) const {
        return intensities[(stepIndex(right) << 8) | stepIndex(below)];
    }
};

// The colour times the light's intensity.
template <bool kMemo> struct Light : ReliefLight<kMemo> {
    static constexpr bool kBrightness = false;
    static uint32_t texelColour(uint32_t colour, double intensity) {
        return scaled(colour, intensity) | kOpaque;
    }
    static uint32_t pixelColour(uint32_t texel, double /*intensity*/, double /*w*/) {
        return texel;
    }
};

// The colour times the light's intensity times the sphere brightness.
template <bool kMemo> struct SphereLight : ReliefLight<kMemo> {
    static constexpr bool kBrightness = true;
    static uint32_t texelColour(uint32_t colour, double /*intensity*/) { return colour; }
    static uint32_t pixelColour(uint32_t texel, double intensity, double w) {
        const double s = intensity * w;
        return scaled(texel, s > 0 ? (s < 1 ? s : 1) : 0) | kOpaque;
    }
};

// Whether every step between two heights of the card (the entry of sample 0
// given) lies in the memo's span.
bool stepsFitMemo(const gdrHeightColorEntry* card) {
    const gdrHeightColorEntry* entry = card - gdrHeightColorCard::kSampleOffset;
    int32_t lowest = entry->height;
    int32_t highest = entry->height;
    for (int32_t i = 1; i < gdrHeightColorCard::kEntryCount; ++i) {
        lowest = std::min(lowest, entry[i].height);
        highest = std::max(highest, entry[i].height);
    }
    return int64_t(highest) - lowest <= gdrReliefRasterizer::kStepMemoSpan;
}

// --- pixels --------------------------------------------------------------------
// A pixel policy turns the span's current (u, v, w) into one colour and, for
// the elevation rasters, one sample; bind() points it at a quad's tile.
//
// The nearest-sample policies split the work: texel() does everything that
// depends only on the texel the pixel shows, finish() the rest. Where a
// texel is costly (kReusesTexels), neighbouring pixels that show the same
// texel share one texel() result.

// A texel's column (low half) and row (high half) in the tile's samples, as
// one packed truncation of the texture position gives them.
struct TexelKey {
    int64_t packed;
    int32_t column() const { return int32_t(packed); }
    int32_t row() const { return int32_t(packed >> 32); }
    bool operator==(const TexelKey&) const = default;
};

// The span's texture position: u in the low lane, v in the high lane; one
// packed addition advances both exactly as two scalar ones would.
using Position = __m128d;

inline TexelKey truncated(Position uv) {
    return {_mm_cvtsi128_si64(_mm_cvttpd_epi32(uv))};
}

struct ElevationTexels {
    static constexpr bool kStoresSample = true;
    const uint8_t* samples = nullptr;
    int64_t rowBytes = 0;
    const gdrSampleBlocks* blocks = nullptr;
    const gdrHeightColorEntry* card = nullptr;

    void bind(const gdrReliefRasterizer::Texture& texture) {
        samples = texture.samples;
        blocks = texture.blocks;
        rowBytes = 2 * (int64_t(texture.tileWidth) + 3);
    }
    // Texture position (u, v) lies at column u + 1, row v + 1.
    static TexelKey key(Position uv) { return truncated(_mm_add_pd(uv, _mm_set1_pd(1.0))); }
    const uint8_t* at(int32_t column, int32_t row) const {
        return samples + row * rowBytes + 2 * int64_t(column);
    }
    const uint8_t* at(TexelKey key) const { return at(key.column(), key.row()); }
    // Asks the cache for the sample lines (rowsRead texel rows from each
    // probe down) along the texture segment from a to b, a later row's span,
    // so that the row does not wait for them: a quad's span reads only a few
    // lines of each texel row, too few for the hardware to see a stream.
    // Policies with kRowsRead (the texel rows a pixel reads) use it; the
    // plain nearest filler, one load a pixel, gained nothing from it.
    // Touches no memory, changes no pixel.
    void prefetch(Position a, Position b, int32_t rowsRead) const {
        constexpr double kTexelsPerProbe = 16; // half a cache line of samples
        constexpr int32_t kMaxProbes = 64;
        const Position delta = _mm_sub_pd(b, a);
        const Position size = _mm_andnot_pd(_mm_set1_pd(-0.0), delta);
        const double longer =
            std::max(_mm_cvtsd_f64(size), _mm_cvtsd_f64(_mm_unpackhi_pd(size, size)));
        if (!(longer < kTexelsPerProbe * kMaxProbes))
            return;
        const int32_t probes = int32_t(longer / kTexelsPerProbe) + 1;
        const Position step = _mm_mul_pd(delta, _mm_set1_pd(1.0 / probes));
        // Addresses as integers: a probe may lie outside the tile.
        const auto base = reinterpret_cast<uintptr_t>(samples);
        Position uv = a;
        for (int32_t i = 0; i <= probes; ++i, uv = _mm_add_pd(uv, step)) {
            const TexelKey k = key(uv);
            const uintptr_t line =
                base + uintptr_t(int64_t(k.row()) * rowBytes + 2 * int64_t(k.column()));
            for (int32_t r = 0; r < rowsRead; ++r)
                __builtin_prefetch(reinterpret_cast<const void*>(line + uintptr_t(r * rowBytes)));
        }
    }
};

// fillHeight and fillHeightSphere.
template <class Tone> struct NearestHeight : ElevationTexels {
    static constexpr bool kNearest = true;
    static constexpr bool kReusesTexels = false; // a texel costs two loads
    static constexpr bool kBrightness = Tone::kBrightness;
    struct Texel {
        uint32_t colour;
        int16_t sample;
    };
    Texel texel(TexelKey key) const {
        const int16_t s = sampleAt(at(key));
        return {Tone::texelColour(valueOf(card[s].color)), s};
    }
    static uint32_t finish(const Texel& texel, double w) {
        return Tone::pixelColour(texel.colour, w);
    }
};

// fillHeightShaded and fillHeightShadedSphere: the light of the card heights
// of the pixel and of its right and lower neighbours.
template <class Shade> struct ShadedNearestHeight : ElevationTexels {
    static constexpr bool kNearest = true;
    static constexpr int32_t kRowsRead = 2;
    static constexpr bool kReusesTexels = true;
    static constexpr bool kBrightness = Shade::kBrightness;
    struct Texel {
        uint32_t colour;
        int16_t sample;
        double intensity;
    };
    Shade light;
    Texel texel(TexelKey key) const {
        const uint8_t* p = at(key);
        const int16_t s = sampleAt(p);
        const gdrHeightColorEntry& entry = card[s];
        const int64_t h0 = entry.height;
        const double intensity = light.intensity(card[sampleAt(p + 2)].height - h0,
                                                 card[sampleAt(p + rowBytes)].height - h0);
        return {Shade::texelColour(valueOf(entry.color), intensity), s, intensity};
    }
    static uint32_t finish(const Texel& texel, double w) {
        return Shade::pixelColour(texel.colour, texel.intensity, w);
    }
};

// The bilinear fillers work on pairs of values, one per lane, each lane with
// the operations of the scalar formulas: the blend along a row I(c, r) =
// S(c, r) + fx (S(c + 1, r) - S(c, r)), then between rows.
//
// A sample's value belongs to the middle of the texel it covers, where the
// nearest fillers show it too: texture position (u, v) blends the samples
// around column U = u + 1/2, row V = v + 1/2 of the tile's samples (the
// border counted). For positions from 0 up to the tile's far edges, that
// reads columns 0 .. tileWidth + 2 and rows 0 .. tileHeight + 2 with the
// shading's neighbours: just the tile's samples with their border.
constexpr double kSampleMiddle = 0.5;

// The texel of U = u + 1/2, V = v + 1/2 and its fractions: (x0, y0) and
// (U - x0, V - y0).
struct BilinearCell {
    TexelKey key;
    Position fraction;
};
inline BilinearCell bilinearCell(Position uv) {
    const Position at = _mm_add_pd(uv, _mm_set1_pd(kSampleMiddle));
    const __m128i whole = _mm_cvttpd_epi32(at);
    return {{_mm_cvtsi128_si64(whole)}, _mm_sub_pd(at, _mm_cvtepi32_pd(whole))};
}

// Four int16 samples as int32 lanes.
inline __m128i widened(__m128i words) {
    return _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
}

// (I(c, r), I(c, r + 1)) for the sample at p = S(c, r).
inline Position blendColumnPair(const uint8_t* p, int64_t rowBytes, Position fx) {
    uint32_t top;
    uint32_t bottom;
    std::memcpy(&top, p, sizeof top);
    std::memcpy(&bottom, p + rowBytes, sizeof bottom);
    // S(c, r), S(c, r + 1), S(c + 1, r), S(c + 1, r + 1)
    const __m128i samples = widened(
        _mm_unpacklo_epi16(_mm_cvtsi32_si128(int32_t(top)), _mm_cvtsi32_si128(int32_t(bottom))));
    const Position left = _mm_cvtepi32_pd(samples);
    const Position right = _mm_cvtepi32_pd(_mm_srli_si128(samples, 8));
    return _mm_add_pd(left, _mm_mul_pd(fx, _mm_sub_pd(right, left)));
}

// (I(c, r), I(c + 1, r)) for the sample at p = S(c, r).
inline Position blendRowPair(const uint8_t* p, Position fx) {
    uint32_t first;
    uint32_t second;
    std::memcpy(&first, p, sizeof first);       // S(c, r), S(c + 1, r)
    std::memcpy(&second, p + 2, sizeof second); // S(c + 1, r), S(c + 2, r)
    const Position left = _mm_cvtepi32_pd(widened(_mm_cvtsi32_si128(int32_t(first))));
    const Position right = _mm_cvtepi32_pd(widened(_mm_cvtsi32_si128(int32_t(second))));
    return _mm_add_pd(left, _mm_mul_pd(fx, _mm_sub_pd(right, left)));
}

inline double low(Position pair) {
    return _mm_cvtsd_f64(pair);
}
inline double high(Position pair) {
    return _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
}

// The runs of samples whose card heights rise by one from sample to sample:
// within one run the heights are the samples plus one offset. Where the
// samples a bilinear pixel reads lie in one run, blending samples is blending
// heights (the shading takes differences only). Elsewhere a card may give
// samples heights of their own (dry land below sea level beside the sea floor
// of the same heights): the card heights are blended there, and the pixel
// shows a sample of that blend's meaning (CardBlend). Nearly every quad
// reads samples of the run of sample 0 only; its pixels are not checked one
// by one (quadInOneRun).
struct SampleRuns {
    const uint16_t* run = nullptr; // the run of sample s at run[s]
    bool single = true;            // one run holds every sample
    bool quadInOneRun = false;     // the quad being drawn reads that run only
    // The first and last sample of the run that holds sample 0, where most
    // cells lie: checked first, without looking runs up.
    int32_t first = INT16_MIN;
    int32_t last = INT16_MAX;

    SampleRuns() = default;
    explicit SampleRuns(const gdrSampleRuns& runs)
        : run(runs.runTable()), single(runs.isSingle()), first(runs.firstOf(0)),
          last(runs.lastOf(0)) {}
    bool holdOne(int32_t lowest, int32_t highest) const { return run[lowest] == run[highest]; }
};

// Bilinear values of a cell whose samples span runs, read through the card:
// the n x n samples from p = S(x0, y0) on (2 for the colour, 3 for the
// light) and their card heights. The blends take the same steps as those of
// the samples.
template <int32_t N> struct CardBlend {
    const gdrHeightColorEntry* card;
    const uint16_t* run; // the run of sample s at run[s]
    double fx;
    double fy;
    int16_t sample[N][N]; // [row][column]
    double height[N][N];

    CardBlend(const gdrHeightColorEntry* entries, const SampleRuns& runs, const uint8_t* p,
              int64_t rowBytes, double x, double y)
        : card(entries), run(runs.run), fx(x), fy(y) {
        for (int32_t r = 0; r < N; ++r)
            for (int32_t c = 0; c < N; ++c) {
                sample[r][c] = sampleAt(p + r * rowBytes + 2 * c);
                height[r][c] = card[sample[r][c]].height;
            }
    }
    // I(c, r) blended down from row r: of the samples or of their heights.
    template <class Value> double blend(const Value (&values)[N][N], int32_t c, int32_t r) const {
        const double top = values[r][c] + fx * (values[r][c + 1] - double(values[r][c]));
        const double bottom =
            values[r + 1][c] + fx * (values[r + 1][c + 1] - double(values[r + 1][c]));
        return top + fy * (bottom - top);
    }
    // The card's height step at sample s, the smaller of those to its two
    // neighbours (a run's end borders a jump), and at least 1 m.
    double cardStep(int16_t s) const {
        const double h = card[s].height;
        const double below = s > INT16_MIN ? std::fabs(h - card[s - 1].height) : 1e300;
        const double above = s < INT16_MAX ? std::fabs(card[s + 1].height - h) : 1e300;
        return std::max(std::min(below, above), 1.0);
    }
    // The four corners of the colour's cell (top left, top right, bottom
    // left, bottom right) and what the runs make of them at one pixel.
    struct Corners {
        int16_t sample[4];
        double height[4];
        uint16_t run[4];
        double offset[4]; // within a run a sample is its height less this
        double weight[4];
        uint32_t colour[4];    // blue, green and red
        uint32_t colourAtH[4]; // what the corner's run makes of h
        bool holdsH[4];
        // Whether the run of corner i shows corner j as j's own run does,
        // at [i][j].
        bool agrees[4][4];
    };
    static uint32_t rgb(const gdrHeightColorEntry& entry) {
        return valueOf(entry.color) & 0x00FFFFFFu;
    }
    // The colour the run of corner i gives height h, where it holds h.
    bool colourOf(const Corners& c, int32_t i, double h, uint32_t& colour) const {
        const double s = h - c.offset[i];
        if (!(s >= INT16_MIN && s <= INT16_MAX))
            return false;
        const auto held = int16_t(int32_t(s));
        if (run[held] != c.run[i])
            return false;
        colour = rgb(card[held]);
        return true;
    }
    // The corners for a pixel of blended height h.
    Corners corners(double h) const {
        Corners c;
        for (int32_t i = 0; i < 4; ++i) {
            c.sample[i] = sample[i / 2][i % 2];
            c.height[i] = height[i / 2][i % 2];
            c.run[i] = run[c.sample[i]];
            c.offset[i] = c.height[i] - c.sample[i];
            c.weight[i] = (i % 2 ? fx : 1 - fx) * (i / 2 ? fy : 1 - fy);
            c.colour[i] = rgb(card[c.sample[i]]);
        }
        for (int32_t i = 0; i < 4; ++i)
            c.holdsH[i] = colourOf(c, i, h, c.colourAtH[i]);
        return c;
    }
    // Row i of the agreement, true where the run of corner i shows corner j
    // as it is: j is of that run, or the run holds j's height in j's colour
    // and gives h no other colour than j's run gives it (land below sea
    // level and land above it at the heights both hold, but not the sea
    // floor, which the one gives heights below sea level and the other
    // land). False where it leaves out a corner.
    bool agreementOf(Corners& c, int32_t i) const {
        bool all = true;
        for (int32_t j = 0; j < 4; ++j) {
            uint32_t colour;
            c.agrees[i][j] = c.run[j] == c.run[i] ||
                             (colourOf(c, i, c.height[j], colour) && colour == c.colour[j] &&
                              (!c.holdsH[i] || !c.holdsH[j] || c.colourAtH[i] == c.colourAtH[j]));
            all = all && c.agrees[i][j];
        }
        return all;
    }
    // The corner whose run the pixel shows: the run that shows the most
    // weight of the cell's corners as they are, the run of the heavier
    // corners among equals. Where two runs alternate diagonally and neither
    // shows a corner of the other, that would split the cell into four
    // quarters that touch at their corners only (a checkerboard along a
    // shore); instead the diagonal of the higher card heights joins (on
    // equal heights that of the later run), and the other run keeps the
    // pixels where one of its corners weighs more than all others together.
    static int32_t shownCorner(const Corners& c) {
        if (c.run[0] == c.run[3] && c.run[1] == c.run[2] && c.run[0] != c.run[1] &&
            !c.agrees[0][1] && !c.agrees[0][2] && !c.agrees[1][0] && !c.agrees[1][3]) {
            const double falling = c.height[0] + c.height[3];
            const double rising = c.height[1] + c.height[2];
            const bool fallingJoins =
                falling > rising || (falling == rising && c.run[0] > c.run[1]);
            const int32_t kept[2] = {fallingJoins ? 1 : 0, fallingJoins ? 2 : 3};
            for (const int32_t corner : kept)
                if (c.weight[corner] > 0.5)
                    return corner;
            return fallingJoins ? 0 : 1;
        }
        int32_t shown = 0;
        double bestShown = -1;
        double bestOwn = -1;
        for (int32_t i = 0; i < 4; ++i) {
            double shownWeight = 0;
            double own = 0;
            for (int32_t j = 0; j < 4; ++j) {
                shownWeight += c.agrees[i][j] ? c.weight[j] : 0.0;
                own += c.run[j] == c.run[i] ? c.weight[j] : 0.0;
            }
            if (shownWeight > bestShown || (shownWeight == bestShown && own > bestOwn)) {
                shown = i;
                bestShown = shownWeight;
                bestOwn = own;
            }
        }
        return shown;
    }
    // The pixel's sample, for the blended height h: the blended sample where
    // the card gives it h, give or take the card's step there (a card whose
    // heights run through the cell as its samples do).
    // Else the cell holds samples of different meaning (dry land below sea
    // level beside the sea floor, or beside land above sea level whose
    // samples below sea level are sea floor): the blended sample is one of
    // neither, and a run may give h a meaning none of its corners has. The
    // run shownCorner picks shows the blend of the heights of the corners it
    // shows as they are. Every weight and blend changes smoothly across the
    // cell and its edges, so the border between runs does too.
    int16_t shown(double h) const {
        const double value = blend(sample, 0, 0);
        const auto s = int16_t(int32_t(value));
        if (std::fabs(card[s].height - h) <= cardStep(s))
            return s;
        Corners c = corners(h);
        // The first run (in corner order) that shows every corner as it is
        // shows h (land below sea level rising into land above it, say);
        // otherwise the runs are weighed.
        int32_t corner = -1;
        for (int32_t i = 0; i < 4 && corner < 0; ++i)
            if (agreementOf(c, i))
                corner = i;
        if (corner < 0)
            corner = shownCorner(c);
        double total = 0;
        double sum = 0;
        double lowest = c.height[corner];
        double highest = lowest;
        for (int32_t j = 0; j < 4; ++j)
            if (c.agrees[corner][j]) {
                total += c.weight[j];
                sum += c.weight[j] * c.height[j];
                lowest = std::min(lowest, c.height[j]);
                highest = std::max(highest, c.height[j]);
            }
        // The run holds the heights of the corners it shows, and every
        // height between.
        const double shownHeight = total > 0 ? std::clamp(sum / total, lowest, highest) : lowest;
        return int16_t(int32_t(shownHeight - c.offset[corner]));
    }
};

// The lowest and highest of n samples from p on.
inline void sampleSpan(const uint8_t* p, int32_t n, int32_t& lowest, int32_t& highest) {
    lowest = highest = sampleAt(p);
    for (int32_t i = 1; i < n; ++i) {
        const int32_t s = sampleAt(p + 2 * i);
        lowest = std::min(lowest, s);
        highest = std::max(highest, s);
    }
}

// Whether the samples a bilinear pixel reads from p = S(x0, y0) on lie in one
// run: 2 x 2 for its colour, for the light three of rows y0 and y0 + 1 and
// two of row y0 + 2.
inline bool cellInOneRun(const SampleRuns& runs, const uint8_t* p, int64_t rowBytes,
                         bool forLight) {
    const int32_t columns = forLight ? 3 : 2;
    int32_t lowest[3];
    int32_t highest[3];
    sampleSpan(p, columns, lowest[0], highest[0]);
    sampleSpan(p + rowBytes, columns, lowest[1], highest[1]);
    lowest[2] = lowest[0];
    highest[2] = highest[0];
    if (forLight)
        sampleSpan(p + 2 * rowBytes, 2, lowest[2], highest[2]);
    return runs.holdOne(std::min({lowest[0], lowest[1], lowest[2]}),
                        std::max({highest[0], highest[1], highest[2]}));
}

// The sample fillHeightBilinear stores for the texture position uv: the
// blend of the samples where they lie in one run, else the sample the
// card's blend shows (CardBlend). Without kChecked the caller knows that
// they lie in one run.
template <bool kChecked>
inline int16_t bilinearSample(const ElevationTexels& texels, const SampleRuns& runs, Position uv) {
    const BilinearCell cell = bilinearCell(uv);
    const Position fx = _mm_unpacklo_pd(cell.fraction, cell.fraction);
    const double fy = high(cell.fraction);
    const uint8_t* p = texels.at(cell.key);
    if (kChecked && !cellInOneRun(runs, p, texels.rowBytes, false)) {
        const CardBlend<2> blend(texels.card, runs, p, texels.rowBytes, low(fx), fy);
        return blend.shown(blend.blend(blend.height, 0, 0));
    }
    const Position column = blendColumnPair(p, texels.rowBytes, fx);
    const double top = low(column);
    return int16_t(int32_t(top + fy * (high(column) - top)));
}

// fillHeightBilinear.
struct BilinearHeight : ElevationTexels {
    static constexpr bool kNearest = false;
    static constexpr int32_t kRowsRead = 2;
    static constexpr bool kBrightness = false;
    static constexpr int32_t kCellSamples = 2; // per side, from S(x0, y0)
    SampleRuns runs;
    template <bool kChecked>
    void put(Position uv, double /*w*/, uint32_t* colour, int16_t* sample) const {
        const int16_t s = bilinearSample<kChecked>(*this, runs, uv);
        *colour = FullColour::texelColour(valueOf(card[s].color));
        *sample = s;
    }
};

// fillHeightShadedBilinear: the interpolated values at the pixel and one
// sample to the right and below go to the light as heights.
template <class Shade> struct ShadedBilinearHeight : ElevationTexels {
    static constexpr bool kNearest = false;
    static constexpr int32_t kRowsRead = 2;
    static constexpr bool kBrightness = Shade::kBrightness;
    static constexpr int32_t kCellSamples = 3;
    Shade light;
    SampleRuns runs;
    template <bool kChecked>
    void put(Position uv, double w, uint32_t* colour, int16_t* sample) const {
        const BilinearCell cell = bilinearCell(uv);
        const Position fx = _mm_unpacklo_pd(cell.fraction, cell.fraction);
        const Position fy = _mm_unpackhi_pd(cell.fraction, cell.fraction);
        const uint8_t* p = at(cell.key);
        if (kChecked && !cellInOneRun(runs, p, rowBytes, true)) {
            // The card's heights at the pixel and one sample to the right
            // and below.
            const CardBlend<3> cell(card, runs, p, rowBytes, low(fx), low(fy));
            const double h0 = cell.blend(cell.height, 0, 0);
            const double h1 = cell.blend(cell.height, 1, 0);
            const double h2 = cell.blend(cell.height, 0, 1);
            const int16_t s = cell.shown(h0);
            const double intensity = light.intensity(h1 - h0, h2 - h0);
            *colour = Shade::pixelColour(Shade::texelColour(valueOf(card[s].color), intensity),
                                         intensity, w);
            *sample = s;
            return;
        }
        const Position row0 = blendRowPair(p, fx);            // I00, I10
        const Position row1 = blendRowPair(p + rowBytes, fx); // I01, I11
        const double i02 = low(blendRowPair(p + 2 * rowBytes, fx));
        const Position heights = _mm_add_pd(row0, _mm_mul_pd(fy, _mm_sub_pd(row1, row0)));
        const double h0 = low(heights);
        const double h1 = high(heights);
        const double i01 = low(row1);
        const double h2 = i01 + low(fy) * (i02 - i01);
        const auto s = int16_t(int32_t(h0));
        const double intensity = light.intensity(h1 - h0, h2 - h0);
        *colour =
            Shade::pixelColour(Shade::texelColour(valueOf(card[s].color), intensity), intensity, w);
        *sample = s;
    }
};

// fillPalette and fillPaletteSphere.
template <class Tone> struct PaletteColour {
    static constexpr bool kNearest = true;
    static constexpr bool kReusesTexels = false;
    static constexpr bool kStoresSample = false;
    static constexpr bool kBrightness = Tone::kBrightness;
    struct Texel {
        uint32_t colour;
    };
    const uint8_t* samples = nullptr;
    int64_t rowBytes = 0;
    int32_t lastColumn = 0;
    int32_t lastRow = 0;
    const uint32_t* palette = nullptr;

    void bind(const gdrReliefRasterizer::Texture& texture) {
        samples = texture.samples;
        rowBytes = texture.tileWidth;
        lastColumn = texture.tileWidth - 1;
        lastRow = texture.tileHeight - 1;
    }
    static TexelKey key(Position uv) { return truncated(uv); }
    // Palette tiles have no border: a position on their far edge (which
    // rounding can reach) shows the tile's last texel.
    Texel texel(TexelKey key) const {
        const int64_t row = std::min(key.row(), lastRow);
        const int32_t column = std::min(key.column(), lastColumn);
        return {Tone::texelColour(palette[samples[row * rowBytes + column]])};
    }
    static uint32_t finish(const Texel& texel, double w) {
        return Tone::pixelColour(texel.colour, w);
    }
};

// --- one colour, and samples alone ------------------------------------------------

// fillHeight, fillHeightSphere and fillHeightBilinear over a card of one
// colour: every pixel gets what the tone makes of that colour, no texel is
// read. Its samples are drawn apart (NearestSample, BilinearSample).
template <class Tone> struct OneColourHeight {
    static constexpr bool kOneColour = true;
    static constexpr bool kNearest = true;
    static constexpr bool kStoresSample = false;
    static constexpr bool kBrightness = Tone::kBrightness;
    uint32_t texel = 0; // Tone::texelColour of the card's colour

    static uint32_t texelColour(uint32_t colour) { return Tone::texelColour(colour); }
    void bind(const gdrReliefRasterizer::Texture& /*texture*/) {}
    uint32_t colour(double w) const { return Tone::pixelColour(texel, w); }
};

// The samples of the nearest fillers, without their colours.
struct NearestSample : ElevationTexels {
    static constexpr bool kSamplesOnly = true;
    static constexpr bool kNearest = true;
    static constexpr bool kReusesTexels = false;
    static constexpr bool kBrightness = false;
    struct Texel {
        int16_t sample;
    };
    Texel texel(TexelKey key) const { return {sampleAt(at(key))}; }
};

// The samples of fillHeightBilinear, without their colours (its put writes
// none).
struct BilinearSample : ElevationTexels {
    static constexpr bool kNearest = false;
    static constexpr bool kBrightness = false;
    static constexpr int32_t kCellSamples = 2;
    SampleRuns runs;
    template <bool kChecked>
    void put(Position uv, double /*w*/, uint32_t* /*colour*/, int16_t* sample) const {
        *sample = bilinearSample<kChecked>(*this, runs, uv);
    }
};

template <class Pixel> constexpr bool kOneColourPixel = requires {
    Pixel::kOneColour;
};
template <class Pixel> constexpr bool kWritesColour = !requires {
    Pixel::kSamplesOnly;
};

// --- four pixels at a time ------------------------------------------------------
// Where the processor has AVX2, the bilinear fillers take four pixels per
// step: the same double operations lane by lane, on the same positions (the
// span's running sum), so every pixel is the one the pair code gives.

// The texture positions U = u + 1/2, V = v + 1/2 of four pixels from uv on,
// one step apart; uv advances past the fourth.
struct FourPositions {
    __m256d u;
    __m256d v;
};
[[gnu::target("avx2")]] inline FourPositions nextFour(Position& uv, Position step) {
    const Position middle = _mm_set1_pd(kSampleMiddle);
    const Position p0 = uv;
    const Position p1 = _mm_add_pd(p0, step);
    const Position p2 = _mm_add_pd(p1, step);
    const Position p3 = _mm_add_pd(p2, step);
    uv = _mm_add_pd(p3, step);
    // U0 V0 U1 V1 and U2 V2 U3 V3.
    const __m256d a = _mm256_set_m128d(_mm_add_pd(p1, middle), _mm_add_pd(p0, middle));
    const __m256d b = _mm256_set_m128d(_mm_add_pd(p3, middle), _mm_add_pd(p2, middle));
    constexpr int kInOrder = 0xD8; // lanes 0, 2, 1, 3
    return {_mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), kInOrder),
            _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), kInOrder)};
}

// The cells of four positions: byte offsets of S(x0, y0) and fractions.
struct FourCells {
    __m128i offset;
    __m256d fx;
    __m256d fy;
};
[[gnu::target("avx2")]] inline FourCells fourCells(const FourPositions& at, int64_t rowBytes) {
    const __m128i x0 = _mm256_cvttpd_epi32(at.u);
    const __m128i y0 = _mm256_cvttpd_epi32(at.v);
    // Tile blocks hold at most INT32_MAX bytes: offsets fit 32 bits.
    const __m128i offset = _mm_add_epi32(_mm_mullo_epi32(y0, _mm_set1_epi32(int32_t(rowBytes))),
                                         _mm_slli_epi32(x0, 1));
    return {offset, _mm256_sub_pd(at.u, _mm256_cvtepi32_pd(x0)),
            _mm256_sub_pd(at.v, _mm256_cvtepi32_pd(y0))};
}

// The sample pairs (S(x, y), S(x + 1, y)) at four byte offsets, as doubles
// and as they are read (eight int16 lanes).
struct FourPairs {
    __m256d first;
    __m256d second;
    __m128i words;
};
[[gnu::target("avx2")]] inline FourPairs fourPairs(const uint8_t* samples, __m128i offset) {
    const __m128i words = _mm_i32gather_epi32(reinterpret_cast<const int*>(samples), offset, 1);
    return {_mm256_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(words, 16), 16)),
            _mm256_cvtepi32_pd(_mm_srai_epi32(words, 16)), words};
}

// Whether the samples of four pixels, of which the int16 lanes of lowest and
// highest hold the lowest and highest, lie in one run.
[[gnu::target("avx2")]] inline bool fourInOneRun(const SampleRuns& runs, __m128i lowest,
                                                 __m128i highest) {
    const __m128i outside =
        _mm_or_si128(_mm_cmplt_epi16(lowest, _mm_set1_epi16(int16_t(runs.first))),
                     _mm_cmpgt_epi16(highest, _mm_set1_epi16(int16_t(runs.last))));
    if (_mm_movemask_epi8(outside) == 0)
        return true;
    // The lowest lane: the smallest unsigned value of the lanes with their
    // sign bit flipped; the highest: the smallest with their other bits
    // flipped (both maps keep or reverse the order of int16 values).
    const int32_t lowKey =
        _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(lowest, _mm_set1_epi16(INT16_MIN))));
    const int32_t highKey =
        _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(highest, _mm_set1_epi16(INT16_MAX))));
    const auto low = int16_t((lowKey & 0xFFFF) ^ 0x8000);
    const auto high = int16_t((highKey & 0xFFFF) ^ 0x7FFF);
    return runs.holdOne(low, high);
}

// a + f (b - a), lane by lane.
[[gnu::target("avx2")]] inline __m256d blendFour(__m256d a, __m256d b, __m256d f) {
    return _mm256_add_pd(a, _mm256_mul_pd(f, _mm256_sub_pd(b, a)));
}

// The card colours (opaque) of four samples; the samples are stored.
[[gnu::target("avx2")]] inline void putFour(const gdrHeightColorEntry* card, __m128i s,
                                            uint32_t* colours, int16_t* samples) {
    const __m128i colour =
        _mm_i32gather_epi32(reinterpret_cast<const int*>(card), s, sizeof(gdrHeightColorEntry));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colours),
                     _mm_or_si128(colour, _mm_set1_epi32(int32_t(kOpaque))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(samples), _mm_packs_epi32(s, s));
}

// fillHeightBilinear four pixels at a time: the pixels 0 .. 4k - 1 of the
// span for the largest k; their number. kChecked as for bilinearSample.
template <bool kChecked>
[[gnu::target("avx2")]] int32_t fillFour(const BilinearHeight& pixel, uint32_t* colours,
                                         int16_t* samples, int32_t n, Position& position,
                                         Position step) {
    // The position stays in a register: the vector stores to the canvas may
    // alias anything, and a position read through the reference would go to
    // memory and back at every step of the chain of additions.
    Position uv = position;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Position first = uv;
        const FourCells cell = fourCells(nextFour(uv, step), pixel.rowBytes);
        const FourPairs top = fourPairs(pixel.samples, cell.offset);
        const FourPairs bottom = fourPairs(
            pixel.samples, _mm_add_epi32(cell.offset, _mm_set1_epi32(int32_t(pixel.rowBytes))));
        if (kChecked && !fourInOneRun(pixel.runs, _mm_min_epi16(top.words, bottom.words),
                                      _mm_max_epi16(top.words, bottom.words))) {
            uv = first;
            for (int32_t k = i; k < i + 4; ++k, uv = _mm_add_pd(uv, step))
                pixel.template put<true>(uv, 0.0, colours + k, samples + k);
            continue;
        }
        const __m256d upper = blendFour(top.first, top.second, cell.fx);
        const __m256d lower = blendFour(bottom.first, bottom.second, cell.fx);
        const __m128i s = _mm256_cvttpd_epi32(blendFour(upper, lower, cell.fy));
        // int16_t(int32_t(height)), as the pair code converts.
        putFour(pixel.card, _mm_srai_epi32(_mm_slli_epi32(s, 16), 16), colours + i, samples + i);
    }
    position = uv;
    return i;
}

// The light's table index of four height steps (ReliefLight::stepIndex):
// false when a lane's trunc(step x heightScale + 128) leaves int32, whose
// low byte the 32-bit conversion would not give.
[[gnu::target("avx2")]] inline bool fourStepIndices(__m256d step, double heightScale,
                                                    __m128i& index) {
    const __m256d x =
        _mm256_add_pd(_mm256_mul_pd(step, _mm256_set1_pd(heightScale)), _mm256_set1_pd(128.0));
    const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    if (_mm256_movemask_pd(_mm256_cmp_pd(size, _mm256_set1_pd(2147483647.0), _CMP_NLT_UQ)) != 0)
        return false;
    index = _mm_and_si128(_mm256_cvttpd_epi32(x), _mm_set1_epi32(0xFF));
    return true;
}

// scaled() of four colours, each by its own factor in 0 .. 1 (the shader's
// intensities are), so that every product is a byte again.
[[gnu::target("avx2")]] inline __m128i scaledFour(__m128i colours, __m256d factors) {
    __m128i result = _mm_setzero_si128();
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const __m128i count = _mm_cvtsi32_si128(shift);
        const __m128i channel = _mm_and_si128(_mm_srl_epi32(colours, count), _mm_set1_epi32(0xFF));
        const __m128i product =
            _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(channel), factors));
        result = _mm_or_si128(result, _mm_sll_epi32(product, count));
    }
    return result;
}

// fillHeightShadedBilinear four pixels at a time, as fillFour above; four
// pixels whose light index would leave int32 are left to the pair code.
template <bool kChecked>
[[gnu::target("avx2")]] int32_t fillFour(const ShadedBilinearHeight<Light<false>>& pixel,
                                         uint32_t* colours, int16_t* samples, int32_t n,
                                         Position& uv, Position step) {
    const __m128i rowStep = _mm_set1_epi32(int32_t(pixel.rowBytes));
    const __m128i nextSample = _mm_set1_epi32(2);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Position first = uv;
        const FourCells cell = fourCells(nextFour(uv, step), pixel.rowBytes);
        const __m128i row1 = _mm_add_epi32(cell.offset, rowStep);
        const FourPairs left0 = fourPairs(pixel.samples, cell.offset);
        const FourPairs right0 = fourPairs(pixel.samples, _mm_add_epi32(cell.offset, nextSample));
        const FourPairs left1 = fourPairs(pixel.samples, row1);
        const FourPairs right1 = fourPairs(pixel.samples, _mm_add_epi32(row1, nextSample));
        const FourPairs left2 = fourPairs(pixel.samples, _mm_add_epi32(row1, rowStep));
        if constexpr (kChecked) {
            const __m128i lowest =
                _mm_min_epi16(_mm_min_epi16(_mm_min_epi16(left0.words, right0.words),
                                            _mm_min_epi16(left1.words, right1.words)),
                              left2.words);
            const __m128i highest =
                _mm_max_epi16(_mm_max_epi16(_mm_max_epi16(left0.words, right0.words),
                                            _mm_max_epi16(left1.words, right1.words)),
                              left2.words);
            if (!fourInOneRun(pixel.runs, lowest, highest)) {
                uv = first;
                for (int32_t k = i; k < i + 4; ++k, uv = _mm_add_pd(uv, step))
                    pixel.template put<true>(uv, 0.0, colours + k, samples + k);
                continue;
            }
        }
        const __m256d i00 = blendFour(left0.first, left0.second, cell.fx);
        const __m256d i10 = blendFour(right0.first, right0.second, cell.fx);
        const __m256d i01 = blendFour(left1.first, left1.second, cell.fx);
        const __m256d i11 = blendFour(right1.first, right1.second, cell.fx);
        const __m256d i02 = blendFour(left2.first, left2.second, cell.fx);
        const __m256d h0 = blendFour(i00, i01, cell.fy);
        const __m256d h1 = blendFour(i10, i11, cell.fy);
        const __m256d h2 = blendFour(i01, i02, cell.fy);
        __m128i right;
        __m128i below;
        if (!fourStepIndices(_mm256_sub_pd(h1, h0), pixel.light.heightScale, right) ||
            !fourStepIndices(_mm256_sub_pd(h2, h0), pixel.light.heightScale, below)) {
            uv = first;
            for (int32_t k = i; k < i + 4; ++k, uv = _mm_add_pd(uv, step))
                pixel.template put<kChecked>(uv, 0.0, colours + k, samples + k);
            continue;
        }
        const __m256d intensity =
            _mm256_mask_i32gather_pd(_mm256_setzero_pd(), pixel.light.intensities,
                                     _mm_or_si128(_mm_slli_epi32(right, 8), below),
                                     _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
        const __m128i s = _mm256_cvttpd_epi32(h0);
        const __m128i sample = _mm_srai_epi32(_mm_slli_epi32(s, 16), 16);
        const __m128i colour = _mm_i32gather_epi32(reinterpret_cast<const int*>(pixel.card), sample,
                                                   sizeof(gdrHeightColorEntry));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(colours + i),
            _mm_or_si128(scaledFour(colour, intensity), _mm_set1_epi32(int32_t(kOpaque))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + i), _mm_packs_epi32(sample, sample));
    }
    return i;
}

// The values of a span: start and step per pixel.
struct SpanSteps {
    Position uv;
    Position duv;
    double w;
    double dw;
};

// Whether the samples a bilinear filler reads for the cells of the box from
// cell a to cell b lie in the run of sample 0, by the tile's block bounds,
// with a sample to spare around the box for the rounding of the running
// positions.
template <class Pixel> bool cellsInOneRun(const Pixel& pixel, TexelKey a, TexelKey b) {
    int32_t lowest;
    int32_t highest;
    pixel.blocks->bound(std::min(a.column(), b.column()) - 1,
                        std::max(a.column(), b.column()) + Pixel::kCellSamples,
                        std::min(a.row(), b.row()) - 1,
                        std::max(a.row(), b.row()) + Pixel::kCellSamples, lowest, highest);
    return lowest <= highest && lowest >= pixel.runs.first && highest <= pixel.runs.last;
}

// Whether every sample a bilinear filler reads for a quad lies in the run of
// sample 0, where nearly every quad reads, by the tile's block bounds of the
// box around its corners' texture positions (every position inside the
// quad lies between them). False without block bounds: the pixels are
// checked.
template <class Pixel>
bool quadInOneRun(const Pixel& pixel, const gdrReliefRasterizer::Vertex (&corners)[4]) {
    if (!pixel.blocks)
        return false;
    double u0 = corners[0].u;
    double u1 = u0;
    double v0 = corners[0].v;
    double v1 = v0;
    for (const auto& corner : corners) {
        u0 = std::min(u0, corner.u);
        u1 = std::max(u1, corner.u);
        v0 = std::min(v0, corner.v);
        v1 = std::max(v1, corner.v);
    }
    return cellsInOneRun(pixel, bilinearCell(_mm_set_pd(v0, u0)).key,
                         bilinearCell(_mm_set_pd(v1, u1)).key);
}

// Whether the samples the n pixels of a span read lie in that run: the box
// from the first pixel's cell to the last's.
template <class Pixel> bool spanInOneRun(const Pixel& pixel, int32_t n, const SpanSteps& span) {
    const Position last = _mm_add_pd(span.uv, _mm_mul_pd(_mm_set1_pd(double(n - 1)), span.duv));
    return cellsInOneRun(pixel, bilinearCell(span.uv).key, bilinearCell(last).key);
}

// The bilinear pixels of a span; kChecked as for bilinearSample.
template <bool kChecked, class Pixel>
void fillBilinear(const Pixel& pixel, uint32_t* colours, int16_t* samples, int32_t n,
                  const SpanSteps& span) {
    Position uv = span.uv;
    int32_t i = 0;
    if constexpr (requires { fillFour<kChecked>(pixel, colours, samples, n, uv, span.duv); }) {
        if (gdrReliefRasterizer::wideFills())
            i = fillFour<kChecked>(pixel, colours, samples, n, uv, span.duv);
    }
    for (; i < n; ++i) {
        pixel.template put<kChecked>(uv, span.w, colours + i,
                                     Pixel::kStoresSample ? samples + i : nullptr);
        uv = _mm_add_pd(uv, span.duv);
    }
}

// The values advance by one step per pixel.
template <class Pixel>
void fillSpan(const Pixel& pixel, uint32_t* colours, int16_t* samples, int32_t n,
              const SpanSteps& span) {
    if constexpr (kOneColourPixel<Pixel>) {
        if constexpr (Pixel::kBrightness) {
            double w = span.w;
            for (int32_t i = 0; i < n; ++i, w += span.dw)
                colours[i] = pixel.colour(w);
        } else {
            gdrRenderTarget::fillColours(colours, n, pixel.colour(0.0));
        }
    } else if constexpr (!Pixel::kNearest) {
        if (pixel.runs.single || pixel.runs.quadInOneRun ||
            (pixel.blocks && spanInOneRun(pixel, n, span)))
            fillBilinear<false>(pixel, colours, samples, n, span);
        else
            fillBilinear<true>(pixel, colours, samples, n, span);
    } else {
        Position uv = span.uv;
        const Position step = span.duv;
        double w = span.w;
        const auto advance = [&] {
            uv = _mm_add_pd(uv, step);
            if constexpr (Pixel::kBrightness)
                w += span.dw;
        };
        // Texels shared by neighbouring pixels are worth looking for only
        // where the span crosses one at most every other pixel; elsewhere
        // the check costs more than it saves (a texel is a pure function of
        // its key, so both ways give the same pixels).
        const Position stepSize = _mm_andnot_pd(_mm_set1_pd(-0.0), step);
        const bool reuses =
            Pixel::kReusesTexels && low(stepSize) + high(stepSize) < kReuseStepLimit;
        if (!reuses) {
            for (int32_t i = 0; i < n; ++i, advance()) {
                const auto texel = pixel.texel(pixel.key(uv));
                if constexpr (kWritesColour<Pixel>)
                    colours[i] = pixel.finish(texel, w);
                if constexpr (Pixel::kStoresSample)
                    samples[i] = texel.sample;
            }
        } else {
            // The texel of the previous pixel serves again while the
            // position stays in it.
            TexelKey shown = pixel.key(uv);
            auto texel = pixel.texel(shown);
            for (int32_t i = 0; i < n; ++i, advance()) {
                const TexelKey key = pixel.key(uv);
                if (!(key == shown)) {
                    shown = key;
                    texel = pixel.texel(key);
                }
                if constexpr (kWritesColour<Pixel>)
                    colours[i] = pixel.finish(texel, w);
                if constexpr (Pixel::kStoresSample)
                    samples[i] = texel.sample;
            }
        }
    }
}

// A corner's texture position lies on the tile: from its first samples up to
// its far edges, where the next tile's samples begin (NaN fails).
bool holdsCorner(const gdrReliefRasterizer::Texture& texture,
                 const gdrReliefRasterizer::Vertex& corner) {
    return (corner.u >= 0) & (corner.u <= double(texture.tileWidth)) & (corner.v >= 0) &
           (corner.v <= double(texture.tileHeight));
}

// A finite projected coordinate to int32 as gdrTruncToInt32 converts it,
// without branches (NaN, whose quad is not drawn, gives INT32_MIN).
int32_t finiteToInt32(double value) {
    return int32_t(std::min(2147483647.0, std::max(-2147483648.0, value)));
}

} // namespace

// A pixel policy bound to the paint of one call; walks quads through a
// rasterizer.
template <class Pixel> class gdrQuadWalker {
public:
    gdrQuadWalker(gdrReliefRasterizer& rasterizer, const Pixel& pixel)
        : m_rasterizer(rasterizer), m_pixel(pixel) {}

    bool draw(const gdrReliefRasterizer::Texture& texture,
              const gdrReliefRasterizer::Vertex (&corners)[4]) {
        if ((!kOneColourPixel<Pixel> && !texture.samples) || texture.tileWidth <= 0 ||
            texture.tileHeight <= 0)
            return false;
        bool held = true;
        for (const auto& corner : corners)
            held &= holdsCorner(texture, corner);
        if (!held)
            return false;
        m_pixel.bind(texture);
        if constexpr (requires { m_pixel.runs; })
            m_pixel.runs.quadInOneRun = !m_pixel.runs.single && quadInOneRun(m_pixel, corners);
        m_rasterizer.setPolygon(corners, 4);
        return m_rasterizer.drawPolygon(m_pixel);
    }

private:
    gdrReliefRasterizer& m_rasterizer;
    Pixel m_pixel;
};

// Calls visit with the walker of the filler, bound to the paint.
template <class Visit>
bool gdrReliefRasterizer::withWalker(Filler filler, const Paint& paint, Visit&& visit) {
    gdrReliefRasterizer& rasterizer = *this;
    const auto elevation = [&](auto pixel) {
        if (!paint.card)
            return false;
        pixel.card = paint.card->entries() + gdrHeightColorCard::kSampleOffset;
        if constexpr (requires { pixel.runs; })
            pixel.runs = SampleRuns(paint.card->sampleRuns());
        gdrQuadWalker walker(rasterizer, pixel);
        return visit(walker);
    };
    const auto shaded = [&](auto pixel) {
        if (!paint.shader)
            return false;
        pixel.light.intensities = paint.shader->table();
        pixel.light.heightScale = paint.shader->heightScale();
        if constexpr (decltype(pixel.light)::kUsesMemo) {
            pixel.light.stepBytes = stepMemo(pixel.light.heightScale);
            if (!pixel.light.stepBytes)
                return false;
        }
        return elevation(pixel);
    };
    // Whole card heights take their shading index from the memo when it
    // covers the card.
    const bool memo = paint.card &&
                      (filler == Filler::HeightShaded || filler == Filler::HeightShadedSphere) &&
                      stepsFitMemo(paint.card->entries() + gdrHeightColorCard::kSampleOffset);
    const auto palette = [&](auto pixel) {
        if (!paint.palette)
            return false;
        pixel.palette = paint.palette;
        gdrQuadWalker walker(rasterizer, pixel);
        return visit(walker);
    };
    switch (filler) {
    case Filler::Height:
        return elevation(NearestHeight<FullColour>());
    case Filler::HeightSphere:
        return elevation(NearestHeight<SphereColour>());
    case Filler::HeightShaded:
        return memo ? shaded(ShadedNearestHeight<Light<true>>())
                    : shaded(ShadedNearestHeight<Light<false>>());
    case Filler::HeightShadedSphere:
        return memo ? shaded(ShadedNearestHeight<SphereLight<true>>())
                    : shaded(ShadedNearestHeight<SphereLight<false>>());
    case Filler::HeightBilinear:
        return elevation(BilinearHeight());
    case Filler::HeightShadedBilinear:
        return shaded(ShadedBilinearHeight<Light<false>>());
    case Filler::Palette:
        return palette(PaletteColour<FullColour>());
    case Filler::PaletteSphere:
        return palette(PaletteColour<SphereColour>());
    case Filler::None:
        break;
    }
    return false;
}

// --- choice of fillers ----------------------------------------------------------

gdrReliefRasterizer::Fillers gdrReliefRasterizer::chooseFillers(int32_t drawFlags, double zoom,
                                                                bool hasElevation,
                                                                bool hasPalette) {
    const bool sphere = (drawFlags & gdrDrawFlag::SphereShading) && zoom <= 2.0;
    const bool interpolate = drawFlags & gdrDrawFlag::Interpolate;
    Fillers fillers;
    if (hasElevation) {
        if ((drawFlags & gdrDrawFlag::ReliefShading) && !(drawFlags & gdrDrawFlag::NoShading)) {
            fillers.elevation = interpolate ? Filler::HeightShadedBilinear
                                : sphere    ? Filler::HeightShadedSphere
                                            : Filler::HeightShaded;
        } else {
            fillers.elevation = interpolate ? Filler::HeightBilinear
                                : sphere    ? Filler::HeightSphere
                                            : Filler::Height;
        }
    }
    if (hasPalette)
        fillers.palette = sphere ? Filler::PaletteSphere : Filler::Palette;
    return fillers;
}

// --- frames -------------------------------------------------------------------------

namespace {

bool processorHasAvx2() {
    __builtin_cpu_init(); // this may run before the library's own start-up code
    return __builtin_cpu_supports("avx2");
}

} // namespace

bool gdrReliefRasterizer::s_wideFills = processorHasAvx2();

void gdrReliefRasterizer::setWideFills(bool on) {
    s_wideFills = on && processorHasAvx2();
}

namespace {

// The frames run one at a time on the GUI thread and never re-enter.
gdrReliefRasterizer& sharedRasterizer() {
    static gdrReliefRasterizer shared;
    return shared;
}

bool isUnshadedHeight(gdrReliefRasterizer::Filler filler) {
    using Filler = gdrReliefRasterizer::Filler;
    return filler == Filler::Height || filler == Filler::HeightSphere ||
           filler == Filler::HeightBilinear;
}

} // namespace

bool gdrReliefRasterizer::isOneColour(int32_t drawFlags, double zoom,
                                      const gdrHeightColorCard& card) {
    gdrBgra colour;
    return isUnshadedHeight(chooseFillers(drawFlags, zoom, true, false).elevation) &&
           card.hasOneColour(colour);
}

bool gdrReliefRasterizer::rasterize(gdrDrawContext& context, const gdrBgra* background,
                                    gdrDeferredSamples* deferred) {
    return sharedRasterizer().fill(context, background, deferred);
}

void gdrReliefRasterizer::drawDeferredRow(gdrDeferredSamples& deferred,
                                          const gdrRenderTarget& target, int32_t y,
                                          const TileSamples& samplesOf,
                                          const gdrHeightColorCard& card) {
    sharedRasterizer().drawRowSamples(deferred, target, y, samplesOf, card);
}

bool gdrReliefRasterizer::fill(gdrDrawContext& context, const gdrBgra* background,
                               gdrDeferredSamples* deferred) {
    if (deferred)
        deferred->clear();
    if (!context.target)
        return false;
    gdrRenderTarget& target = *context.target;
    Canvas canvas{target.colourData(), target.sampleData(), target.width(), target.height()};
    if (target.sampleWidth() != target.width() || target.sampleHeight() != target.height())
        canvas.samples = nullptr; // no elevation filler can run
    if (background) {
        canvas.clears = canvas.samples != nullptr;
        canvas.background = background->value();
        canvas.noSample = gdrRenderTarget::kNoSample;
        if (!canvas.clears)
            target.clearToColor(*background);
    }
    if (!context.renderer || !setCanvas(canvas)) {
        if (canvas.clears)
            target.clearToColor(*background);
        return false;
    }
    const gdrRenderer& renderer = *context.renderer;

    gdrDatabase* database = renderer.database();
    const gdrHeightLayer* elevation = database ? renderer.elevationLayer() : nullptr;
    const gdrPaletteLayer* palette = renderer.paletteLayer();
    const Fillers fillers =
        chooseFillers(context.flags, renderer.zoom(), elevation != nullptr, palette != nullptr);
    Paint paint;
    if (database) {
        paint.card = &database->currentCard();
        paint.shader = &database->shader();
    }
    uint32_t colours[gdrColorTable::kEntryCount];
    if (palette) {
        for (int32_t i = 0; i < gdrColorTable::kEntryCount; ++i)
            colours[i] = palette->colorTable().entry(i)->value();
        paint.palette = colours;
    }
    // Bilinear fills clear only what no span draws (Canvas::clearsWholeRows).
    m_canvas.clearsWholeRows = fillers.elevation != Filler::HeightBilinear &&
                               fillers.elevation != Filler::HeightShadedBilinear;
    const std::vector<gdrGlobeQuad*>& quads = renderer.visibleQuads();
    gdrBgra oneColour;
    if (deferred && !palette && paint.card && isUnshadedHeight(fillers.elevation) &&
        paint.card->hasOneColour(oneColour))
        drawOneColourLayer(fillers.elevation, oneColour, *elevation, quads, *deferred);
    else if (fillers.elevation != Filler::None)
        drawLayer(fillers.elevation, paint, *elevation, gdrGlobeQuad::kElevation, quads);
    if (fillers.palette != Filler::None)
        drawLayer(fillers.palette, paint, *palette, gdrGlobeQuad::kPalette, quads);
    finishCanvas();
    return true;
}

template <int32_t kBuffers>
void gdrReliefRasterizer::clearRun(int32_t y, const gdrWrittenRow::Run& run) {
    if (run.isEmpty())
        return;
    const int64_t at = int64_t(y) * m_canvas.width + run.first;
    const int32_t count = run.end - run.first;
    if constexpr ((kBuffers & kColourBuffer) != 0)
        gdrRenderTarget::fillColours(m_canvas.colours + at, count, m_canvas.background);
    if constexpr ((kBuffers & kSampleBuffer) != 0)
        gdrRenderTarget::fillSamples(m_canvas.samples + at, count, m_canvas.noSample);
}

template <int32_t kBuffers>
void gdrReliefRasterizer::clearUnwritten(int32_t y, const gdrWrittenRow& written) {
    gdrWrittenRow::Run runs[3];
    const int32_t n = written.unwritten(m_canvas.width, runs);
    for (int32_t i = 0; i < n; ++i)
        clearRun<kBuffers>(y, runs[i]);
}

template <class Pixel>
[[gnu::always_inline]] inline void gdrReliefRasterizer::clearBeside(int32_t y, int32_t first,
                                                                    int32_t end) {
    if (m_canvas.clearsWholeRows) {
        // Both buffers of the row, which then counts written whole.
        gdrWrittenRow& written = m_writtenColours[size_t(y)];
        if (written.isEmpty()) {
            clearRun<kColourBuffer | kSampleBuffer>(y, {0, m_canvas.width});
            written.add(0, m_canvas.width);
        }
        return;
    }
    constexpr bool kColours = kWritesColour<Pixel>;
    constexpr bool kSamples = Pixel::kStoresSample;
    if (!m_samplesApart) {
        if constexpr (kColours && kSamples) {
            clearRun<kColourBuffer | kSampleBuffer>(y, m_writtenColours[size_t(y)].add(first, end));
            return;
        }
        takeSamplesApart();
    }
    if constexpr (kColours)
        clearRun<kColourBuffer>(y, m_writtenColours[size_t(y)].add(first, end));
    if constexpr (kSamples)
        clearRun<kSampleBuffer>(y, m_writtenSamples[size_t(y)].add(first, end));
}

void gdrReliefRasterizer::takeSamplesApart() {
    std::copy(m_writtenColours.begin(), m_writtenColours.end(), m_writtenSamples.begin());
    m_samplesApart = true;
}

void gdrReliefRasterizer::finishCanvas() {
    if (!m_canvas.clears)
        return;
    for (int32_t y = 0; y < m_canvas.height; ++y) {
        if (m_samplesApart) {
            clearUnwritten<kColourBuffer>(y, m_writtenColours[size_t(y)]);
            clearUnwritten<kSampleBuffer>(y, m_writtenSamples[size_t(y)]);
        } else {
            clearUnwritten<kColourBuffer | kSampleBuffer>(y, m_writtenColours[size_t(y)]);
        }
    }
    m_canvas.clears = false;
}

bool gdrReliefRasterizer::quadCorners(const gdrGlobeQuad& quad, int32_t slot,
                                      Vertex (&corners)[4]) const {
    const double halfWidth = m_canvas.width * 0.5;
    const double halfHeight = m_canvas.height * 0.5;
    bool finite = true;
    for (int32_t i = 0; i < gdrGlobeQuad::kCorners; ++i) {
        const gdrGlobeVertex& corner = *quad.corners[i];
        finite &= std::isfinite(corner.px);
        finite &= std::isfinite(corner.py);
        corners[i].x = finiteToInt32(halfWidth + corner.px);
        corners[i].y = finiteToInt32(halfHeight - corner.py);
        corners[i].u = quad.texture[slot][i].u;
        corners[i].v = quad.texture[slot][i].v;
        corners[i].w = corner.brightness;
    }
    return finite;
}

void gdrReliefRasterizer::drawLayer(Filler filler, const Paint& paint, const gdrRasterLayer& layer,
                                    int32_t slot, const std::vector<gdrGlobeQuad*>& quads) {
    // Elevation tiles bound their samples by blocks.
    const auto* heights = dynamic_cast<const gdrHeightLayer*>(&layer);
    withWalker(filler, paint, [&](auto& walker) {
        Texture texture{nullptr, layer.tileWidth(), layer.tileHeight()};
        int32_t textureCell = -1;
        Vertex corners[gdrGlobeQuad::kCorners];
        for (const gdrGlobeQuad* quad : quads) {
            if (!quad->textured[slot])
                continue;
            if (quad->cell != textureCell) {
                textureCell = quad->cell;
                texture.samples = layer.tileSamples(textureCell);
                texture.blocks = heights ? heights->tileSampleBlocks(textureCell) : nullptr;
            }
            if (texture.samples && quadCorners(*quad, slot, corners))
                walker.draw(texture, corners);
        }
        return true;
    });
}

// The quads drawLayer would draw: those whose tile holds the raster's
// samples, read or not.
void gdrReliefRasterizer::drawOneColourLayer(Filler filler, gdrBgra colour,
                                             const gdrRasterLayer& layer,
                                             const std::vector<gdrGlobeQuad*>& quads,
                                             gdrDeferredSamples& deferred) {
    // Without the memory for the record the samples stay unknown.
    const bool recording = deferred.begin(layer, filler == Filler::HeightBilinear, m_canvas.width,
                                          m_canvas.height, quads.size());
    const auto draw = [&](auto pixel) {
        pixel.texel = pixel.texelColour(valueOf(colour));
        gdrQuadWalker walker(*this, pixel);
        const Texture texture{nullptr, layer.tileWidth(), layer.tileHeight()};
        int32_t holdingCell = -1;
        bool holds = false;
        Vertex corners[gdrGlobeQuad::kCorners];
        for (const gdrGlobeQuad* quad : quads) {
            if (!quad->textured[gdrGlobeQuad::kElevation])
                continue;
            if (quad->cell != holdingCell) {
                holdingCell = quad->cell;
                holds = layer.holdsTileSamples(holdingCell);
            }
            if (holds && quadCorners(*quad, gdrGlobeQuad::kElevation, corners) &&
                walker.draw(texture, corners) && recording)
                deferred.add(quad->cell, corners);
        }
    };
    if (filler == Filler::HeightSphere)
        draw(OneColourHeight<SphereColour>());
    else
        draw(OneColourHeight<FullColour>());
}

void gdrReliefRasterizer::drawRowSamples(gdrDeferredSamples& deferred,
                                         const gdrRenderTarget& target, int32_t y,
                                         const TileSamples& samplesOf,
                                         const gdrHeightColorCard& card) {
    if (!deferred.isRowPending(y))
        return;
    deferred.m_pendingRows[size_t(y)] = 0;
    if (target.width() != deferred.m_width || target.height() != deferred.m_height ||
        target.sampleWidth() != target.width() || target.sampleHeight() != target.height())
        return;
    BilinearSample bilinear;
    if (deferred.m_bilinear) {
        bilinear.card = card.entries() + gdrHeightColorCard::kSampleOffset;
        bilinear.runs = SampleRuns(card.sampleRuns());
    }
    const Canvas canvas{target.colourData(), target.sampleData(), target.width(), target.height()};
    if (!setCanvas(canvas))
        return;
    m_rowBegin = y;
    m_rowEnd = y + 1;
    const gdrRasterLayer& layer = *deferred.m_layer;
    const auto draw = [&](auto pixel) {
        gdrQuadWalker walker(*this, pixel);
        Texture texture{nullptr, layer.tileWidth(), layer.tileHeight()};
        int32_t textureCell = -1;
        // In drawing order: a later quad's sample wins, as in the fill.
        for (const gdrDeferredSamples::Quad& quad : deferred.m_quads) {
            if (y < quad.top || y > quad.bottom)
                continue;
            if (quad.cell != textureCell) {
                textureCell = quad.cell;
                texture.samples = samplesOf(textureCell);
            }
            walker.draw(texture, quad.corners);
        }
    };
    if (deferred.m_bilinear)
        draw(bilinear);
    else
        draw(NearestSample());
    m_rowBegin = 0;
    m_rowEnd = INT32_MAX;
}

// --- deferred samples ------------------------------------------------------------

void gdrDeferredSamples::clear() {
    m_layer = nullptr;
    m_quads.clear();
    m_pendingRows.clear();
}

bool gdrDeferredSamples::begin(const gdrRasterLayer& layer, bool bilinear, int32_t width,
                               int32_t height, size_t quads) {
    clear();
    try {
        m_quads.reserve(quads); // add never allocates
        m_pendingRows.assign(size_t(height), 0);
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    m_layer = &layer;
    m_bilinear = bilinear;
    m_width = width;
    m_height = height;
    return true;
}

void gdrDeferredSamples::add(int32_t cell, const gdrReliefRasterizer::Vertex (&corners)[4]) {
    Quad& quad = m_quads.emplace_back();
    quad.cell = cell;
    quad.top = corners[0].y;
    quad.bottom = corners[0].y;
    for (int32_t i = 0; i < 4; ++i) {
        quad.corners[i] = corners[i];
        quad.top = std::min(quad.top, corners[i].y);
        quad.bottom = std::max(quad.bottom, corners[i].y);
    }
    quad.top = std::max(quad.top, 0);
    quad.bottom = std::min(quad.bottom, m_height - 1);
    for (int32_t y = quad.top; y <= quad.bottom; ++y)
        m_pendingRows[size_t(y)] = 1;
}

// --- canvas and quads -------------------------------------------------------------

const uint8_t* gdrReliefRasterizer::stepMemo(double heightScale) {
    if (m_stepBytes.empty() || m_stepScale != heightScale) {
        try {
            m_stepBytes.resize(2 * size_t(kStepMemoSpan) + 1);
        } catch (const std::bad_alloc&) {
            m_stepBytes.clear();
            return nullptr;
        }
        const ReliefLight<false> light{nullptr, heightScale, nullptr};
        for (int32_t step = -kStepMemoSpan; step <= kStepMemoSpan; ++step)
            m_stepBytes[size_t(step + kStepMemoSpan)] = uint8_t(light.stepIndex(double(step)));
        m_stepScale = heightScale;
    }
    return m_stepBytes.data() + kStepMemoSpan;
}

bool gdrReliefRasterizer::setCanvas(const Canvas& canvas) {
    if (!canvas.colours || canvas.width <= 0 || canvas.height <= 0)
        return false;
    const size_t reciprocals = size_t(std::max(canvas.width, canvas.height)) + 1;
    try {
        if (m_left.size() < size_t(canvas.height)) {
            m_left.resize(size_t(canvas.height));
            m_right.resize(size_t(canvas.height));
        }
        if (canvas.clears) {
            m_writtenColours.assign(size_t(canvas.height), gdrWrittenRow());
            m_writtenSamples.resize(size_t(canvas.height));
            m_samplesApart = false;
        }
        if (m_reciprocals.size() < reciprocals) {
            const size_t known = m_reciprocals.size();
            m_reciprocals.resize(reciprocals);
            for (size_t k = std::max<size_t>(known, 1); k < reciprocals; ++k)
                m_reciprocals[k] = 1.0 / double(k);
        }
    } catch (const std::bad_alloc&) {
        m_left.clear();
        m_right.clear();
        m_reciprocals.clear();
        m_writtenColours.clear();
        m_writtenSamples.clear();
        return false;
    }
    m_canvas = canvas;
    return true;
}

bool gdrReliefRasterizer::drawQuad(Filler filler, const Paint& paint, const Texture& texture,
                                   const Vertex (&corners)[4]) {
    if (!m_canvas.colours)
        return false;
    return withWalker(filler, paint, [&](auto& walker) { return walker.draw(texture, corners); });
}

// --- clipping -----------------------------------------------------------------------

void gdrReliefRasterizer::setPolygon(const Vertex* vertices, int32_t count) {
    m_count = std::clamp(count, 0, kMaxVertices);
    std::copy(vertices, vertices + m_count, m_polygon);
}

namespace {

using Vertex = gdrReliefRasterizer::Vertex;

// One Sutherland-Hodgman pass against a boundary on one axis. Axis picks the
// coordinate tested, keep() says whether a value lies inside.
template <class Axis> int32_t clipPass(const Vertex* in, int32_t count, Vertex* out, Axis axis) {
    if (count == 0)
        return 0;
    int32_t n = 0;
    const Vertex* prev = &in[count - 1];
    bool prevInside = axis.keep(*prev);
    for (int32_t i = 0; i < count; ++i) {
        const Vertex* cur = &in[i];
        const bool curInside = axis.keep(*cur);
        if (curInside != prevInside && n < gdrReliefRasterizer::kMaxVertices)
            out[n++] = axis.cross(*cur, *prev);
        if (curInside && n < gdrReliefRasterizer::kMaxVertices)
            out[n++] = *cur;
        prev = cur;
        prevInside = curInside;
    }
    return n;
}

// The point on the boundary between cur and prev: the clipped coordinate is
// the boundary, the other one truncated, the texture values interpolated.
Vertex crossing(const Vertex& cur, const Vertex& prev, double t) {
    Vertex v;
    v.u = cur.u + t * (prev.u - cur.u);
    v.v = cur.v + t * (prev.v - cur.v);
    v.w = cur.w + t * (prev.w - cur.w);
    return v;
}

template <bool kKeepBelow> struct XBoundary {
    int32_t x;
    bool keep(const Vertex& v) const { return kKeepBelow ? v.x < x : v.x >= x; }
    Vertex cross(const Vertex& cur, const Vertex& prev) const {
        const double t = (double(x) - cur.x) / (double(prev.x) - cur.x);
        Vertex v = crossing(cur, prev, t);
        v.x = x;
        v.y = int32_t(cur.y + t * (double(prev.y) - cur.y));
        return v;
    }
};

template <bool kKeepBelow> struct YBoundary {
    int32_t y;
    bool keep(const Vertex& v) const { return kKeepBelow ? v.y < y : v.y >= y; }
    Vertex cross(const Vertex& cur, const Vertex& prev) const {
        const double t = (double(y) - cur.y) / (double(prev.y) - cur.y);
        Vertex v = crossing(cur, prev, t);
        v.x = int32_t(cur.x + t * (double(prev.x) - cur.x));
        v.y = y;
        return v;
    }
};

} // namespace

inline bool gdrReliefRasterizer::polygonInside() const {
    // Unsigned: negative coordinates compare as beyond the far side.
    const auto w = uint32_t(m_canvas.width);
    const auto h = uint32_t(m_canvas.height);
    bool inside = true;
    for (int32_t i = 0; i < m_count; ++i)
        inside &= (uint32_t(m_polygon[i].x) < w) & (uint32_t(m_polygon[i].y) < h);
    return inside;
}

int32_t gdrReliefRasterizer::clipPolygonToTarget() {
    // Most quads lie inside the target and pass every boundary unchanged.
    return polygonInside() ? m_count : clipPolygon();
}

int32_t gdrReliefRasterizer::clipPolygon() {
    const int32_t w = m_canvas.width;
    const int32_t h = m_canvas.height;
    m_count = clipPass(m_polygon, m_count, m_scratch, XBoundary<false>{0});
    m_count = clipPass(m_scratch, m_count, m_polygon, XBoundary<true>{w});
    m_count = clipPass(m_polygon, m_count, m_scratch, YBoundary<false>{0});
    m_count = clipPass(m_scratch, m_count, m_polygon, YBoundary<true>{h});
    return m_count;
}

// --- edges and spans -------------------------------------------------------------

namespace {

static_assert(offsetof(gdrReliefRasterizer::EdgeRow, v) ==
                  offsetof(gdrReliefRasterizer::EdgeRow, u) + sizeof(double),
              "a row's texture position is loaded and stored as one pair");

// The rows of the edge from a down to b, one after the other: x exactly as
// a.x + k (b.x - a.x) / dy truncated, by whole and remainder steps (the
// vertices lie inside the target, so x >= 0 and truncation is rounding
// down); u, v and w advance by one step per row. The brightness only where
// the filler reads it; behind the limb it is 0, above 1 only by rounding.
template <bool kBrightness> struct EdgeWalk {
    int32_t x = 0;
    int32_t end = 0; // the row after the edge's last
    int32_t dy = 0;
    int32_t whole = 0;
    int32_t rest = 0;
    int32_t acc = 0;
    Position uv = _mm_setzero_pd();
    Position step = _mm_setzero_pd();
    double w = 0;
    double dw = 0;

    // reciprocal = 1 / (b.y - a.y) when b lies below a; an edge that does
    // not run down has no rows.
    void start(const Vertex& a, const Vertex& b, double reciprocal) {
        end = b.y;
        dy = b.y - a.y;
        if (dy <= 0)
            return;
        const int32_t dx = b.x - a.x;
        whole = dx / dy;
        rest = dx % dy;
        if (rest < 0) {
            whole -= 1;
            rest += dy;
        }
        x = a.x;
        acc = 0;
        uv = _mm_set_pd(a.v, a.u);
        step = _mm_mul_pd(_mm_sub_pd(_mm_set_pd(b.v, b.u), uv), _mm_set1_pd(reciprocal));
        if constexpr (kBrightness) {
            w = a.w;
            dw = (b.w - a.w) * reciprocal;
        }
    }
    double brightness() const {
        if constexpr (kBrightness)
            return std::clamp(w, 0.0, 1.0);
        else
            return 0.0;
    }
    void next() {
        // The carry without a branch: it comes at no predictable rows.
        acc += rest;
        const int32_t carry = acc >= dy ? 1 : 0;
        x += whole + carry;
        acc -= carry * dy;
        uv = _mm_add_pd(uv, step);
        if constexpr (kBrightness)
            w += dw;
    }
};

} // namespace

void gdrReliefRasterizer::stepEdge(const Vertex& a, const Vertex& b, EdgeRow* table) {
    if (b.y - a.y > 0)
        stepRows<true>(a, b, 1.0 / (b.y - a.y), table);
}

template <bool kBrightness>
void gdrReliefRasterizer::stepRows(const Vertex& a, const Vertex& b, double reciprocal,
                                   EdgeRow* table) {
    EdgeWalk<kBrightness> edge;
    edge.start(a, b, reciprocal);
    for (EdgeRow *row = table + a.y, *end = table + edge.end; row < end; ++row, edge.next()) {
        row->x = edge.x;
        _mm_storeu_pd(&row->u, edge.uv);
        if constexpr (kBrightness)
            row->w = edge.brightness();
    }
}

inline void gdrReliefRasterizer::findExtremes(int32_t& first, int32_t& last) const {
    first = 0;
    last = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        first = m_polygon[i].y < m_polygon[first].y ? i : first;
        last = m_polygon[i].y > m_polygon[last].y ? i : last;
    }
}

inline bool gdrReliefRasterizer::chainsDescend(int32_t first, int32_t last) const {
    bool descends = true;
    for (int32_t i = first; i != last;) {
        int32_t prev = i;
        prevRingIndex(prev, m_count);
        descends &= m_polygon[prev].y >= m_polygon[i].y;
        i = prev;
    }
    for (int32_t i = first; i != last;) {
        int32_t next = i;
        nextRingIndex(next, m_count);
        descends &= m_polygon[next].y >= m_polygon[i].y;
        i = next;
    }
    return descends;
}

template <bool kBrightness> void gdrReliefRasterizer::stepChains(int32_t first, int32_t last) {
    // Left chain backwards, right chain forwards from the top vertex. Every
    // row between top and bottom is crossed by some edge of each chain that
    // runs downwards, so no row keeps an older quad's values. The vertices
    // lie inside the canvas, so every edge height has its reciprocal.
    const auto step = [&](const Vertex& a, const Vertex& b, std::vector<EdgeRow>& table) {
        const int32_t dy = b.y - a.y;
        if (dy > 0)
            stepRows<kBrightness>(a, b, m_reciprocals[size_t(dy)], table.data());
    };
    for (int32_t i = first; i != last;) {
        int32_t prev = i;
        prevRingIndex(prev, m_count);
        step(m_polygon[i], m_polygon[prev], m_left);
        i = prev;
    }
    for (int32_t i = first; i != last;) {
        int32_t next = i;
        nextRingIndex(next, m_count);
        step(m_polygon[i], m_polygon[next], m_right);
        i = next;
    }
}

// Inlined into the row loops: a row's span is short (a quad is a few dozen
// pixels wide), so a call per row would cost as much as its pixels.
template <class Pixel>
[[gnu::always_inline]] inline void
gdrReliefRasterizer::fillRow(const Pixel& pixel, int32_t y, int32_t leftX, __m128d leftUV,
                             double leftW, int32_t rightX, __m128d rightUV, double rightW) {
    const int32_t n = rightX - leftX;
    if (n <= 0)
        return;
    // Spans never pass the canvas width, whose reciprocals are kept.
    const double reciprocal =
        n < int32_t(m_reciprocals.size()) ? m_reciprocals[size_t(n)] : 1.0 / n;
    const Position step = _mm_mul_pd(_mm_sub_pd(rightUV, leftUV), _mm_set1_pd(reciprocal));
    const double dw = Pixel::kBrightness ? (rightW - leftW) * reciprocal : 0.0;
    // The span clipped once to the row.
    const int32_t first = std::max(leftX, 0);
    const int32_t end = std::min(rightX, m_canvas.width);
    if (first >= end)
        return;
    const int64_t offset = int64_t(y) * m_canvas.width + first;
    if (m_canvas.clears)
        clearBeside<Pixel>(y, first, end);
    SpanSteps span{leftUV, step, Pixel::kBrightness ? leftW : 0.0, dw};
    // Clipped polygons start every span inside the row.
    if (const int32_t skip = first - leftX; skip != 0) {
        span.uv = _mm_add_pd(leftUV, _mm_mul_pd(_mm_set1_pd(double(skip)), step));
        span.w = Pixel::kBrightness ? leftW + skip * dw : 0.0;
    }
    fillSpan(pixel, m_canvas.colours + offset,
             Pixel::kStoresSample ? m_canvas.samples + offset : nullptr, end - first, span);
}

template <class Pixel>
void gdrReliefRasterizer::fillRows(const Pixel& pixel, int32_t top, int32_t bottom) {
    for (int32_t y = std::max(top, m_rowBegin); y < std::min(bottom, m_rowEnd); ++y) {
        const EdgeRow& left = m_left[size_t(y)];
        const EdgeRow& right = m_right[size_t(y)];
        fillRow(pixel, y, left.x, _mm_loadu_pd(&left.u), left.w, right.x, _mm_loadu_pd(&right.u),
                right.w);
    }
}

template <class Pixel>
void gdrReliefRasterizer::walkRows(const Pixel& pixel, int32_t first, int32_t last) {
    EdgeWalk<Pixel::kBrightness> left;
    EdgeWalk<Pixel::kBrightness> right;
    int32_t leftVertex = first;
    int32_t rightVertex = first;
    const int32_t top = m_polygon[first].y;
    left.end = right.end = top;
    // Each chain runs down to the bottom vertex, so below every row but
    // the bottom one some edge of each chain continues. Rows before the
    // window are stepped past, not filled.
    const int32_t bottom = std::min(m_polygon[last].y, m_rowEnd);
    for (int32_t y = top; y < bottom; ++y) {
        while (y == left.end) {
            const Vertex& a = m_polygon[leftVertex];
            prevRingIndex(leftVertex, m_count);
            const Vertex& b = m_polygon[leftVertex];
            left.start(a, b, m_reciprocals[size_t(std::max(b.y - a.y, 0))]);
        }
        while (y == right.end) {
            const Vertex& a = m_polygon[rightVertex];
            nextRingIndex(rightVertex, m_count);
            const Vertex& b = m_polygon[rightVertex];
            right.start(a, b, m_reciprocals[size_t(std::max(b.y - a.y, 0))]);
        }
        if (y >= m_rowBegin) {
            if constexpr (requires { Pixel::kRowsRead; }) {
                const Position ahead = _mm_set1_pd(kPrefetchRows);
                pixel.prefetch(_mm_add_pd(left.uv, _mm_mul_pd(ahead, left.step)),
                               _mm_add_pd(right.uv, _mm_mul_pd(ahead, right.step)),
                               Pixel::kRowsRead);
            }
            fillRow(pixel, y, left.x, left.uv, left.brightness(), right.x, right.uv,
                    right.brightness());
        }
        left.next();
        right.next();
    }
}

template <class Pixel> bool gdrReliefRasterizer::drawPolygon(const Pixel& pixel) {
    // A one-colour elevation raster leaves its samples for later.
    if ((Pixel::kStoresSample || kOneColourPixel<Pixel>)&&!m_canvas.samples)
        return false;
    if (!polygonInside() && clipPolygon() == 0)
        return false;
    // After clipping every vertex lies in 0 .. W, 0 .. H.
    int32_t first = 0;
    int32_t last = 0;
    findExtremes(first, last);
    if (chainsDescend(first, last)) {
        // Both chains run down without turning back (any convex polygon):
        // their edges are walked along with the rows.
        walkRows(pixel, first, last);
    } else {
        // Later edges of a chain overwrite the rows of earlier ones.
        stepChains<Pixel::kBrightness>(first, last);
        fillRows(pixel, m_polygon[first].y, m_polygon[last].y);
    }
    return true;
}
