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
    Run add(int32_t first, int32_t end) {
        if (m_count != 0 && first <= m_end[0] && end >= m_first[0]) {
            m_first[0] = std::min(m_first[0], first);
            m_end[0] = std::max(m_end[0], end);
            if (m_count == 2 && m_end[0] >= m_first[1]) {
                m_end[0] = std::max(m_end[0], m_end[1]);
                m_count = 1;
            }
            return {};
        }
        // A span that meets the second stretch but not the first lies right
        // of the first.
        if (m_count == 2 && first <= m_end[1] && end >= m_first[1]) {
            m_first[1] = std::min(m_first[1], first);
            m_end[1] = std::max(m_end[1], end);
            return {};
        }
        return addApart(first, end);
    }
    // The runs of a row this wide that are not written, left to right, into
    // runs; their number.
    int32_t unwritten(int32_t width, Run (&runs)[3]) const;

private:
    // add for a span that meets no stretch.
    Run addApart(int32_t first, int32_t end);

    int32_t m_count = 0; // stretches held, left to right
    int32_t m_first[2] = {};
    int32_t m_end[2] = {};
};
