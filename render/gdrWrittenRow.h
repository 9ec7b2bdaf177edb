#pragma once

#include <algorithm>
#include <cstdint>

// The pixels of one canvas row that a fill has cleared or drawn, as at most
// two stretches apart from each other, with no pixel drawn outside them: a
// fill that clears its canvas clears a pixel only where no span of it draws
// the pixel. The spans of a row come in runs from left to right (the quads
// of one tile after another), so two stretches hold every run of
// neighbouring spans until it meets the next; a span apart from both joins
// the nearer two, and the pixels between them are cleared.
class gdrWrittenRow {
public:
    // Pixels first .. end - 1.
    struct Run {
        int32_t first = 0;
        int32_t end = 0;
        bool isEmpty() const { return first >= end; }
    };

    // A span first .. end - 1 (first < end) is about to be drawn: the run
    // to clear before it (empty where none), which then counts written too.
    // An empty stretch meets no span.
    Run add(int32_t first, int32_t end) {
        if (first <= m_end[0] && end >= m_first[0]) {
            m_first[0] = std::min(m_first[0], first);
            m_end[0] = std::max(m_end[0], end);
            if (m_end[0] >= m_first[1]) {
                m_end[0] = std::max(m_end[0], m_end[1]);
                m_first[1] = kNone.first;
                m_end[1] = kNone.end;
            }
            return {};
        }
        // A span that meets the second stretch but not the first lies right
        // of the first.
        if (first <= m_end[1] && end >= m_first[1]) {
            m_first[1] = std::min(m_first[1], first);
            m_end[1] = std::max(m_end[1], end);
            return {};
        }
        return addApart(first, end);
    }
    // Whether nothing is written.
    bool isEmpty() const { return m_first[0] > m_end[0]; }
    // The runs of a row this wide that are not written, left to right, into
    // runs; their number.
    int32_t unwritten(int32_t width, Run (&runs)[3]) const;

private:
    // An empty stretch, apart from every span.
    static constexpr Run kNone = {INT32_MAX, INT32_MIN};

    // add for a span that meets no stretch.
    Run addApart(int32_t first, int32_t end);

    // Left to right; the second empty while one is held.
    int32_t m_first[2] = {kNone.first, kNone.first};
    int32_t m_end[2] = {kNone.end, kNone.end};
};
