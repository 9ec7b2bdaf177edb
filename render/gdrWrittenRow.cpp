#include "render/gdrWrittenRow.h"

gdrWrittenRow::Run gdrWrittenRow::addApart(int32_t first, int32_t end) {
    if (isEmpty()) {
        m_first[0] = first;
        m_end[0] = end;
        return {};
    }
    // One stretch held: the span becomes the other, in order.
    if (m_first[1] > m_end[1]) {
        if (end < m_first[0]) {
            m_first[1] = m_first[0];
            m_end[1] = m_end[0];
            m_first[0] = first;
            m_end[0] = end;
        } else {
            m_first[1] = first;
            m_end[1] = end;
        }
        return {};
    }
    // Three stretches: nothing is drawn between neighbours, so the narrower
    // gap (the left one of equals) is cleared and its neighbours join. The
    // span left of both:
    if (end < m_first[0]) {
        if (m_first[0] - end <= m_first[1] - m_end[0]) {
            const Run gap{end, m_first[0]};
            m_first[0] = first;
            return gap;
        }
        const Run gap{m_end[0], m_first[1]};
        m_first[1] = m_first[0];
        m_first[0] = first;
        m_end[0] = end;
        return gap;
    }
    // Right of both:
    if (first > m_end[1]) {
        if (m_first[1] - m_end[0] <= first - m_end[1]) {
            const Run gap{m_end[0], m_first[1]};
            m_end[0] = m_end[1];
            m_first[1] = first;
            m_end[1] = end;
            return gap;
        }
        const Run gap{m_end[1], first};
        m_end[1] = end;
        return gap;
    }
    // Between the two.
    if (first - m_end[0] <= m_first[1] - end) {
        const Run gap{m_end[0], first};
        m_end[0] = end;
        return gap;
    }
    const Run gap{end, m_first[1]};
    m_first[1] = first;
    return gap;
}

int32_t gdrWrittenRow::unwritten(int32_t width, Run (&runs)[3]) const {
    int32_t n = 0;
    int32_t x = 0;
    for (int32_t i = 0; i < 2 && m_first[i] <= m_end[i]; ++i) {
        if (x < m_first[i])
            runs[n++] = {x, m_first[i]};
        x = m_end[i];
    }
    if (x < width)
        runs[n++] = {x, width};
    return n;
}
