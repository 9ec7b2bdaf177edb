/*
 * Splits a card's 65536 entries into runs whose heights rise by one per sample, storing each
 * sample's run number and each run's first and last sample.
 */
#include "map/gdrSampleRuns.h"

#include "map/gdrHeightColorCard.h"

gdrSampleRuns::gdrSampleRuns(const gdrHeightColorEntry* cardAtZero) {
    const gdrHeightColorEntry* entry = cardAtZero - kSampleOffset;
    uint16_t run = 0;
    m_run[0] = run;
    m_first.push_back(INT16_MIN);
    for (int32_t i = 1; i < gdrHeightColorCard::kEntryCount; ++i) {
        // A break closes the run at the previous sample and opens one here.
        if (int64_t(entry[i].height) != int64_t(entry[i - 1].height) + 1) {
            ++run;
            m_last.push_back(int16_t(i - 1 - kSampleOffset));
            m_first.push_back(int16_t(i - kSampleOffset));
        }
        m_run[size_t(i)] = run;
    }
    m_last.push_back(INT16_MAX);
}
