#include "render/gdrWrittenRow.h"

gdrWrittenRow::Run gdrWrittenRow::addApart(int32_t first, int32_t end) {
    // The stretches and the span in order.
    int32_t firsts[3];
    int32_t ends[3];
    int32_t n = 0;
    bool placed = false;
    for (int32_t i = 0; i < m_count; ++i) {
        if (!placed && end < m_first[i]) {
            firsts[n] = first;
            ends[n++] = end;
            placed = true;
        }
        firsts[n] = m_first[i];
        ends[n++] = m_end[i];
    }
    if (!placed) {
        firsts[n] = first;
        ends[n++] = end;
    }
    Run gap;
    if (n == 3) {
        // Nothing is drawn between neighbouring stretches: the narrower gap
        // is cleared, and its stretches join.
        const int32_t k = firsts[1] - ends[0] <= firsts[2] - ends[1] ? 0 : 1;
        gap = {ends[k], firsts[k + 1]};
        ends[k] = ends[k + 1];
        if (k == 0) {
            firsts[1] = firsts[2];
            ends[1] = ends[2];
        }
        n = 2;
    }
    m_count = n;
    std::copy(firsts, firsts + n, m_first);
    std::copy(ends, ends + n, m_end);
    return gap;
}

int32_t gdrWrittenRow::unwritten(int32_t width, Run (&runs)[3]) const {
    int32_t n = 0;
    int32_t x = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        if (x < m_first[i])
            runs[n++] = {x, m_first[i]};
        x = m_end[i];
    }
    if (x < width)
        runs[n++] = {x, width};
    return n;
}
