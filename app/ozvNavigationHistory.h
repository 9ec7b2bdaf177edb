#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A camera position the user can return to: scale denominator, latitude and
// longitude in radians (longitude in -pi .. pi).
struct ozvHistoryEntry {
    double scale = 1e308;
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const ozvHistoryEntry&, const ozvHistoryEntry&) = default;
};

// The map page's list of visited camera positions with the entry the user
// stands on. Appending never drops entries ahead of the index: the new entry
// goes to the end and becomes current, unless it equals the current entry,
// so a navigation that did not move adds no step to go back through. The
// list has no size limit.
class ozvNavigationHistory {
public:
    // The list becomes the single entry, which is current.
    void reset(const ozvHistoryEntry& entry);
    // False, nothing changed, for an entry equal to the current one.
    bool append(const ozvHistoryEntry& entry);

    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index >= 0 && m_index < count() - 1; }
    // Moves the index by one; false, nothing moved, at the end of the list.
    bool goBack();
    bool goForward();

    int32_t count() const { return int32_t(m_entries.size()); }
    // -1 while the list is empty.
    int32_t index() const { return m_index; }
    // The entry at the index; the list must not be empty.
    const ozvHistoryEntry& current() const { return m_entries[std::size_t(m_index)]; }
    const ozvHistoryEntry& at(int32_t i) const { return m_entries[std::size_t(i)]; }

private:
    std::vector<ozvHistoryEntry> m_entries;
    int32_t m_index = -1;
};
