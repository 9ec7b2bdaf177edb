#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct gdrHeightColorEntry;

// The runs of a height-colour card: the longest ranges of consecutive samples
// whose card heights rise by one from sample to sample. Within a run the
// heights are the samples plus one offset, so blending samples blends
// heights. Across runs a card gives samples heights of their own (dry land
// below sea level beside the sea floor of the same heights).
class gdrSampleRuns {
public:
    // Of a card's 65536 entries, given from the entry of sample 0.
    explicit gdrSampleRuns(const gdrHeightColorEntry* cardAtZero);

    // The number of the run holding sample s at [s], from 0 in sample order.
    const uint16_t* runTable() const { return m_run.data() + kSampleOffset; }
    uint16_t runOf(int16_t s) const { return runTable()[s]; }
    bool isSingle() const { return m_first.size() == 1; }
    // The lowest and highest sample of the run holding s.
    int16_t firstOf(int16_t s) const { return m_first[runOf(s)]; }
    int16_t lastOf(int16_t s) const { return m_last[runOf(s)]; }

private:
    static constexpr int32_t kSampleOffset = 32768;

    std::array<uint16_t, 65536> m_run;
    std::vector<int16_t> m_first; // per run
    std::vector<int16_t> m_last;
};
