/*
 * Keeps visited camera positions in a vector with an index that append, goBack and goForward move.
 */
#include "app/ozvNavigationHistory.h"

void ozvNavigationHistory::reset(const ozvHistoryEntry& entry) {
    m_entries.assign(1, entry);
    m_index = 0;
}

bool ozvNavigationHistory::append(const ozvHistoryEntry& entry) {
    // The index test keeps current() from reading an empty list.
    if (m_index >= 0 && current() == entry)
        return false;
    m_entries.push_back(entry);
    m_index = count() - 1;
    return true;
}

bool ozvNavigationHistory::goBack() {
    if (!canGoBack())
        return false;
    --m_index;
    return true;
}

bool ozvNavigationHistory::goForward() {
    if (!canGoForward())
        return false;
    ++m_index;
    return true;
}
