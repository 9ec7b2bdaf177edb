#include "map/gdrTileCache.h"

#include "map/gdrTileRecords.h"

#include <chrono>
#include <new>

namespace {

int64_t wallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool gdrTileCache::follow(gdrFile& stream, bool& same) {
    gdrFileIdentity identity;
    same = false;
    if (!stream.identify(identity))
        return false;
    same = m_known && identity == m_identity;
    if (!same) {
        clear();
        m_identity = identity;
        m_known = true;
    }
    // Every write sets the change time to the clock's time, so a file whose
    // change time lies the settle time back cannot change unseen.
    return wallClockNs() - identity.changedNs >= m_settleNs;
}

std::shared_ptr<const gdrTileRecords> gdrTileCache::find(gdrFile& stream, int64_t position,
                                                         bool complete) {
    bool same = false;
    if (!follow(stream, same))
        return nullptr;
    const auto found = m_entries.find(position);
    if (found == m_entries.end() || (complete && !found->second->records->isComplete()))
        return nullptr;
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->second->records;
}

void gdrTileCache::keep(gdrFile& stream, int64_t position,
                        std::shared_ptr<const gdrTileRecords> records) {
    bool same = false;
    // The records were read after the last lookup; a file that changed in
    // between may have given bytes of either version.
    if (!records || !follow(stream, same) || !same)
        return;
    const int64_t bytes = records->byteSize();
    const auto kept = m_entries.find(position);
    if (bytes > m_budget || (kept != m_entries.end() &&
                             (kept->second->records->isComplete() || !records->isComplete())))
        return;
    forget(position);
    evictTo(m_budget - bytes);
    try {
        m_order.push_front(Entry{position, std::move(records), bytes});
    } catch (const std::bad_alloc&) {
        return; // not kept: the next load reads the records again
    }
    try {
        m_entries.emplace(position, m_order.begin());
    } catch (const std::bad_alloc&) {
        m_order.pop_front();
        return;
    }
    m_bytes += bytes;
}

void gdrTileCache::clear() {
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}

void gdrTileCache::setBudget(int64_t bytes) {
    m_budget = bytes > 0 ? bytes : 0;
    evictTo(m_budget);
}

void gdrTileCache::forget(int64_t position) {
    const auto kept = m_entries.find(position);
    if (kept == m_entries.end())
        return;
    m_bytes -= kept->second->bytes;
    m_order.erase(kept->second);
    m_entries.erase(kept);
}

void gdrTileCache::evictTo(int64_t budget) {
    while (!m_order.empty() && m_bytes > budget) {
        const Entry& oldest = m_order.back();
        m_bytes -= oldest.bytes;
        m_entries.erase(oldest.position);
        m_order.pop_back();
    }
}
