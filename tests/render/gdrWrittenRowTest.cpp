#include "render/gdrWrittenRow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Span = gdrWrittenRow::Run;

// A row of pixels as a fill that clears leaves it: '.' stale, 'c' cleared,
// 'd' drawn. A run the record asks to clear must hold no drawn pixel.
class RowModel {
public:
    explicit RowModel(int32_t width) : m_pixels(size_t(width), '.') {}

    // Draws first .. end - 1 after clearing what the record asks for; the
    // runs cleared so far, as "first-end " each.
    void draw(int32_t first, int32_t end) {
        clear(m_written.add(first, end));
        for (int32_t x = first; x < end; ++x)
            m_pixels[size_t(x)] = 'd';
    }
    // Clears what the record says is not written, as a fill's end does.
    void finish() {
        gdrWrittenRow::Run runs[3];
        const int32_t n = m_written.unwritten(int32_t(m_pixels.size()), runs);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_FALSE(runs[i].isEmpty());
            if (i > 0) {
                EXPECT_GT(runs[i].first, runs[i - 1].end) << "runs apart, left to right";
            }
            clear(runs[i]);
        }
    }
    const std::string& pixels() const { return m_pixels; }
    const std::string& cleared() const { return m_cleared; }

private:
    void clear(const Span& run) {
        if (run.isEmpty())
            return;
        m_cleared += std::to_string(run.first) + "-" + std::to_string(run.end) + " ";
        ASSERT_GE(run.first, 0);
        ASSERT_LE(run.end, int32_t(m_pixels.size()));
        for (int32_t x = run.first; x < run.end; ++x) {
            EXPECT_NE(m_pixels[size_t(x)], 'd') << "drawn pixel " << x << " cleared";
            m_pixels[size_t(x)] = 'c';
        }
    }

    gdrWrittenRow m_written;
    std::string m_pixels;
    std::string m_cleared;
};

// What clearing the row first and drawing the spans then leaves.
std::string clearedFirst(int32_t width, const std::vector<Span>& spans) {
    std::string pixels(size_t(width), 'c');
    for (const Span& span : spans)
        pixels.replace(size_t(span.first), size_t(span.end - span.first),
                       size_t(span.end - span.first), 'd');
    return pixels;
}

} // namespace

// Spans in any order, meeting, overlapping, nested or apart: every pixel
// ends drawn where a span drew it and cleared elsewhere, and no pixel is
// cleared after a span drew it.
TEST(WrittenRow, AnySpansLeaveTheRowAsClearingItFirst) {
    std::mt19937 random(7);
    for (const int32_t width : {1, 2, 7, 64, 300}) {
        for (int32_t trial = 0; trial < 400; ++trial) {
            std::uniform_int_distribution<int32_t> count(0, 12);
            std::uniform_int_distribution<int32_t> at(0, width - 1);
            std::vector<Span> spans(size_t(count(random)));
            for (Span& span : spans) {
                const int32_t a = at(random);
                const int32_t b = at(random);
                span = {std::min(a, b), std::max(a, b) + 1};
            }
            RowModel row(width);
            for (const Span& span : spans)
                row.draw(span.first, span.end);
            row.finish();
            ASSERT_EQ(row.pixels(), clearedFirst(width, spans))
                << "width " << width << " trial " << trial << ", cleared " << row.cleared();
        }
    }
}

// The spans of a row come as runs of neighbouring spans from left to right,
// one tile's quads after another's: two stretches hold them, and nothing is
// cleared that a later span draws.
TEST(WrittenRow, RunsOfMeetingSpansClearOnlyWhatNoSpanDraws) {
    const struct {
        const char* name;
        int32_t width;
        std::vector<Span> spans;
        const char* cleared; // runs cleared, in order
    } cases[] = {
        {"left to right", 100, {{0, 30}, {30, 70}, {70, 100}}, ""},
        {"right to left", 100, {{70, 100}, {30, 70}, {0, 30}}, ""},
        {"tiles from the middle, then left and right of it",
         200,
         {{80, 90}, {90, 120}, {20, 50}, {50, 80}, {120, 160}, {0, 20}, {160, 200}},
         ""},
        {"a disc: the row's ends stay unwritten",
         100,
         {{40, 60}, {20, 40}, {60, 75}},
         "0-20 75-100 "},
        {"a hole between two stretches", 100, {{0, 40}, {60, 100}}, "40-60 "},
        {"a third stretch joins the nearer: the gap on its right",
         100,
         {{10, 20}, {50, 60}, {35, 40}},
         "40-50 0-10 20-35 60-100 "},
        {"a third stretch joins the nearer: the gap on its left",
         100,
         {{10, 20}, {50, 60}, {25, 30}},
         "20-25 0-10 30-50 60-100 "},
        {"left of both", 100, {{40, 50}, {70, 80}, {0, 10}}, "50-70 10-40 80-100 "},
        {"right of both", 100, {{0, 10}, {20, 30}, {90, 100}}, "10-20 30-90 "},
        {"a span over both stretches joins them",
         100,
         {{10, 20}, {50, 60}, {15, 55}},
         "0-10 60-100 "},
        {"a span inside a stretch", 100, {{10, 60}, {20, 30}}, "0-10 60-100 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowModel row(c.width);
        for (const Span& span : c.spans)
            row.draw(span.first, span.end);
        row.finish();
        EXPECT_EQ(row.cleared(), c.cleared);
        EXPECT_EQ(row.pixels(), clearedFirst(c.width, c.spans));
    }
}
