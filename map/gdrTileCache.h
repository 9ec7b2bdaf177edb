#pragma once

#include "core/gdrFile.h"

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

class gdrTileRecords;

// Tile records already read from one data file, by their position (DataFPOS),
// so that loading a tile again does not read and inflate its records again.
// The least recently used records go first when the cached bytes would pass
// the budget. The records belong to the file as it was when they were kept:
// every lookup compares the file's identity (gdrFileIdentity) with the one
// the records were kept under and forgets them all when it changed.
//
// A write that leaves the identity unchanged is possible only within the
// granularity of the file's times, so a file changed less than the settle
// time ago is not trusted: its records are neither kept nor looked up.
class gdrTileCache {
public:
    static constexpr int64_t kDefaultBudget = int64_t(256) << 20;
    static constexpr int64_t kDefaultSettleNs = int64_t(2000000000);

    explicit gdrTileCache(int64_t budget = kDefaultBudget) : m_budget(budget) {}
    gdrTileCache(const gdrTileCache&) = delete;
    gdrTileCache& operator=(const gdrTileCache&) = delete;

    // The records kept for position in the stream's file; none when there
    // are none, when complete records are asked for and the kept ones left
    // regions packed (gdrTileRecords::isComplete), or when the file changed,
    // which forgets everything kept.
    std::shared_ptr<const gdrTileRecords> find(gdrFile& stream, int64_t position,
                                               bool complete = true);
    // Keeps records just read from position (complete ones in place of
    // records kept there that are not), unless the file changed since the
    // last lookup, has not settled, or the records alone pass the budget.
    void keep(gdrFile& stream, int64_t position, std::shared_ptr<const gdrTileRecords> records);
    // Forgets every record kept (tiles that show them keep their copy).
    void clear();

    // Shrinking the budget drops the least recently used records beyond it.
    void setBudget(int64_t bytes);
    int64_t budget() const { return m_budget; }
    void setSettleTime(int64_t nanoseconds) { m_settleNs = nanoseconds; }
    int64_t cachedBytes() const { return m_bytes; }
    // Whether records of that position are kept (whatever the file is now).
    bool holds(int64_t position) const { return m_entries.count(position) != 0; }
    int32_t cachedCount() const { return int32_t(m_entries.size()); }

private:
    struct Entry {
        int64_t position;
        std::shared_ptr<const gdrTileRecords> records;
        int64_t bytes;
    };
    using Order = std::list<Entry>; // most recently used first

    // Takes the stream's identity (same: it is the one the records were
    // kept under), forgetting everything when it changed; false when the
    // file's records may not be cached now.
    bool follow(gdrFile& stream, bool& same);
    void evictTo(int64_t budget);
    void forget(int64_t position);

    int64_t m_budget;
    int64_t m_settleNs = kDefaultSettleNs;
    int64_t m_bytes = 0;
    bool m_known = false;
    gdrFileIdentity m_identity;
    Order m_order;
    std::unordered_map<int64_t, Order::iterator> m_entries;
};
