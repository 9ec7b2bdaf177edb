/*
 * Tests gdrPtrVector's built-in cursor (first, next, current) and how appends, prepends and
 * removals keep a walk in step with it. It also checks the partition sort against a reference copy
 * of the same algorithm, and checks that gdrOwningPtrVector deletes its elements. The
 * PtrVectorWalk fixture appends pointers into a fixed array of sixteen items whose ids equal their
 * slots, so each expected walk is written as a list of ids. Loops that reuse the fixture call
 * freeStorage before refilling, so each case starts from an empty vector.
 */
#include "core/gdrPtrVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// key is what the sort compares; id records the item's starting slot, so the tests can see where
// equal keys end up.
struct Item {
    int key = 0;
    int id = 0;
};

// Negative, zero or positive as a's key is below, equal to or above b's; the subtraction cannot
// overflow for the small keys used here.
int32_t byKey(const Item* a, const Item* b) {
    return a->key - b->key;
}

// A vector over items 0 .. n-1 (ids equal to their slots).
class PtrVectorWalk : public ::testing::Test {
protected:
    // Sets each id before appending, and n must stay within the sixteen items. A failed
    // ASSERT_TRUE returns only from this helper, not from the calling test.
    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            m_items[i].id = i;
            ASSERT_TRUE(m_vector.append(&m_items[i]));
        }
    }
    // Walks to the element with the given id; the cursor then stands on it.
    void walkTo(int id) {
        Item* item = m_vector.first();
        while (item && item->id != id)
            item = m_vector.next();
        ASSERT_NE(item, nullptr);
    }
    // Starts with next, so the element the cursor stands on is left out. With the cursor on item 0
    // of three, it yields {1, 2}.
    std::vector<int> remainingWalk() {
        std::vector<int> ids;
        for (Item* item = m_vector.next(); item; item = m_vector.next())
            ids.push_back(item->id);
        return ids;
    }
    // Lists the stored ids in slot order through begin and end rather than through the cursor.
    std::vector<int> ids() const {
        std::vector<int> out;
        for (Item* item : m_vector)
            out.push_back(item->id);
        return out;
    }

    // The vector holds only these addresses; the items themselves live in the fixture.
    Item m_items[16];
    gdrPtrVector<Item> m_vector;
};

// An empty vector has no storage. clear still reports success on it, while grow reports failure.
TEST_F(PtrVectorWalk, EmptyVectorsWalkNothing) {
    EXPECT_EQ(m_vector.first(), nullptr);
    EXPECT_EQ(m_vector.next(), nullptr);
    EXPECT_EQ(m_vector.removeAtIndex(0), nullptr);
    EXPECT_FALSE(m_vector.remove(&m_items[0]));
    EXPECT_TRUE(m_vector.clear());
    EXPECT_FALSE(m_vector.hasStorage());
    EXPECT_FALSE(m_vector.grow());
}

TEST_F(PtrVectorWalk, WalkEndsAtTheEndAndStaysThere) {
    fill(3);
    EXPECT_EQ(m_vector.first(), &m_items[0]);
    EXPECT_EQ(remainingWalk(), (std::vector<int>{1, 2}));
    EXPECT_EQ(m_vector.next(), nullptr);
    EXPECT_EQ(m_vector.next(), nullptr);
}

// A null stored in a slot reads as the end of the walk, so item 3 behind it is never reached.
TEST_F(PtrVectorWalk, NullSlotEndsTheWalk) {
    fill(2);
    ASSERT_TRUE(m_vector.append(nullptr));
    ASSERT_TRUE(m_vector.append(&m_items[3]));
    m_vector.first();
    EXPECT_EQ(remainingWalk(), (std::vector<int>{1}));
}

// Removal during a walk: (cursor on, removed) -> the rest of the walk.
struct RemovalCase {
    int cursorOn;
    int removed;
    std::vector<int> rest;
};

// Traces: with the cursor on 2, removing 2 moves the cursor back, so 3 comes next. Removing slot 0
// while the cursor is on it leaves the cursor on slot 0, which now holds item 1, so next yields 2.
TEST_F(PtrVectorWalk, RemovalKeepsTheWalkInStep) {
    const RemovalCase cases[] = {
        {2, 2, {3, 4}},    // the removed element's follower comes next
        {2, 3, {4}},       // after the cursor: the walk stays on its element
        {2, 0, {3, 4}},    // before the cursor: likewise
        {4, 4, {}},        // the last one
        {0, 0, {2, 3, 4}}, // at the first slot the cursor stays: the follower is skipped
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursorOn << ", removed " << c.removed);
        // Empties the vector so that fill puts item i in slot i again for this case.
        m_vector.freeStorage();
        fill(5);
        walkTo(c.cursorOn);
        // find gives the item's slot, and removeAt hands back the pointer it took out.
        EXPECT_EQ(m_vector.removeAt(m_vector.find(&m_items[c.removed])), &m_items[c.removed]);
        EXPECT_EQ(m_vector.count(), 4);
        EXPECT_EQ(remainingWalk(), c.rest);
    }
}

// Every id is visited, including each odd one removed while current, so removing the current
// element never skips its follower here. Only the even ids stay.
TEST_F(PtrVectorWalk, RemovalDuringAWalkVisitsEveryOtherElementOnce) {
    fill(8);
    std::vector<int> visited;
    for (Item* item = m_vector.first(); item; item = m_vector.next()) {
        visited.push_back(item->id);
        if (item->id % 2 == 1)
            m_vector.remove(item);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ids(), (std::vector<int>{0, 2, 4, 6}));
}

// Prepending shifts every slot up by one, and the cursor shifts with its element. current is
// unchanged and the walk goes on with on+1 to 3; the prepended item 9 is never visited.
TEST_F(PtrVectorWalk, InsertingInFrontKeepsTheWalkOnItsElement) {
    for (int on = 0; on < 4; ++on) {
        SCOPED_TRACE(on);
        m_vector.freeStorage();
        fill(4);
        walkTo(on);
        m_items[9].id = 9;
        ASSERT_TRUE(m_vector.prepend(&m_items[9]));
        EXPECT_EQ(m_vector.current(), &m_items[on]);
        std::vector<int> rest;
        for (int i = on + 1; i < 4; ++i)
            rest.push_back(i);
        EXPECT_EQ(remainingWalk(), rest);
        EXPECT_EQ(ids(), (std::vector<int>{9, 0, 1, 2, 3}));
    }
}

// Each step appends the next item, so the storage grows while the cursor is in use; the walk still
// reaches all sixteen items, ending at id 15.
TEST_F(PtrVectorWalk, AppendingDuringAWalkGrowsUnderneathIt) {
    fill(1);
    std::vector<int> visited;
    for (Item* item = m_vector.first(); item; item = m_vector.next()) {
        visited.push_back(item->id);
        if (item->id < 15) {
            m_items[item->id + 1].id = item->id + 1;
            ASSERT_TRUE(m_vector.append(&m_items[item->id + 1]));
        }
    }
    EXPECT_EQ(visited.size(), 16u);
    EXPECT_EQ(visited.back(), 15);
}

// clear on an initialized but empty vector keeps its storage. On a filled one it releases the
// storage and leaves nothing to walk.
TEST_F(PtrVectorWalk, ClearReleasesOnlyANonEmptyVector) {
    ASSERT_TRUE(m_vector.init());
    EXPECT_TRUE(m_vector.clear());
    EXPECT_TRUE(m_vector.hasStorage());
    fill(2);
    EXPECT_TRUE(m_vector.clear());
    EXPECT_FALSE(m_vector.hasStorage());
    EXPECT_EQ(m_vector.first(), nullptr);
}

// An absent pointer and the end iterator both leave the contents and the cursor as they were.
TEST_F(PtrVectorWalk, RemovingAnAbsentElementChangesNothing) {
    fill(3);
    walkTo(1);
    EXPECT_FALSE(m_vector.remove(&m_items[7]));
    EXPECT_EQ(m_vector.removeAt(m_vector.end()), nullptr);
    EXPECT_EQ(ids(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_vector.current(), &m_items[1]);
}

// An odd growth step of 3 still stores and returns all five elements intact.
TEST_F(PtrVectorWalk, OddStepsStillHoldWholeSlots) {
    m_vector.setStep(3);
    fill(5);
    EXPECT_EQ(ids(), (std::vector<int>{0, 1, 2, 3, 4}));
}

// --- sort ------------------------------------------------------------------

// The partition sort exactly as it is defined, recursing on the left part and
// looping on the right, for comparing the order of equal keys.
void referenceSort(std::vector<Item*>& v, int lo, int hi, int n) {
    // n bounds the left scan and 0 bounds the right one, rather than hi and lo. For keys {3,1,2,1}
    // (ids 0 to 3), the first pass swaps slots 0 and 3 and the second settles slots 2 and 3. The
    // ids come out as 3,1,2,0, so the two key-1 items trade places.
    while (true) {
        Item* pivot = v[size_t((lo + hi) / 2)];
        int i = lo;
        int j = hi;
        do {
            while (i < n && byKey(v[size_t(i)], pivot) < 0)
                ++i;
            while (j >= 0 && byKey(pivot, v[size_t(j)]) < 0)
                --j;
            if (i <= j)
                std::swap(v[size_t(i++)], v[size_t(j--)]);
        } while (i <= j);
        // Only the left part recurses; the right part is handled by the next pass of the loop,
        // with lo set to i.
        if (lo < j)
            referenceSort(v, lo, j, n);
        if (i >= hi)
            return;
        lo = i;
    }
}

TEST(PtrVectorSort, SortsByTheCallback) {
    Item items[4] = {{3, 0}, {1, 1}, {2, 2}, {1, 3}};
    gdrPtrVector<Item> v;
    for (Item& item : items)
        v.append(&item);
    // Passes the same 0, 3, 4 bounds that referenceSort takes for four items; only the keys are
    // compared, not the order of the tied items.
    v.sort(byKey, 0, 3, 4);
    std::vector<int> keys;
    for (Item* item : v)
        keys.push_back(item->key);
    EXPECT_EQ(keys, (std::vector<int>{1, 1, 2, 3}));
}

// Small key ranges give many equal keys, so any change in how ties are ordered shows up as a
// pointer mismatch. The fixed seed 7 makes every run the same.
TEST(PtrVectorSort, EqualKeysEndInTheDefinedOrder) {
    std::mt19937 random(7);
    for (int n : {2, 3, 10, 57, 1000}) {
        for (int keyRange : {2, 5, 1000}) {
            SCOPED_TRACE(testing::Message() << n << " elements, keys below " << keyRange);
            std::vector<Item> items(static_cast<size_t>(n));
            gdrPtrVector<Item> v;
            std::vector<Item*> expected;
            for (int i = 0; i < n; ++i) {
                items[size_t(i)] = {int(random() % unsigned(keyRange)), i};
                v.append(&items[size_t(i)]);
                expected.push_back(&items[size_t(i)]);
            }
            // Leaves the cursor on slot 1 before sorting, so the check after the sort shows the
            // cursor keeps its slot index, not its element.
            v.first();
            v.next();
            referenceSort(expected, 0, n - 1, n);
            v.sort(byKey);
            // Compares pointers, so equal keys must land as the very same items in the same slots.
            EXPECT_TRUE(std::equal(v.begin(), v.end(), expected.begin()));
            EXPECT_EQ(v.current(), v.at(1)); // the cursor keeps its slot
        }
    }
}

// --- owning vector ---------------------------------------------------------

struct Counted {
    Counted() { ++alive; }
    ~Counted() { --alive; }
    // Constructions minus destructions, shared by every Counted in the test binary.
    static int alive;
};
int Counted::alive = 0;

// appendNew constructs elements the vector owns. destroy deletes one of them, deleteAll deletes
// the rest and empties the vector, and the vector's destructor deletes whatever is still held.
TEST(OwningPtrVector, DeletesItsElements) {
    {
        gdrOwningPtrVector<Counted> v;
        EXPECT_TRUE(v.deleteAll()); // empty: nothing to delete
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(v.appendNew(), nullptr);
        EXPECT_EQ(Counted::alive, 5);
        EXPECT_TRUE(v.destroy(v.at(2)));
        EXPECT_EQ(Counted::alive, 4);
        EXPECT_TRUE(v.deleteAll());
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(v.count(), 0);
        v.appendNew();
        v.appendNew();
    }
    EXPECT_EQ(Counted::alive, 0); // the destructor deleted the last two
}

} // namespace
