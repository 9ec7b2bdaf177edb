#pragma once

#include "core/gdrMemBlock.h"

#include <algorithm>
#include <cstdint>

// A row of pointer slots with one built-in walk cursor. A walk is first(),
// then next() until null comes back, so the vector holds no null pointers.
// Removing an element during a walk keeps the walk in step (it continues with
// the element that followed the removed one); inserting in front keeps the
// walk on its element. The vector does not own its elements.
template <class T> class gdrPtrVector {
public:
    using CompareFn = int32_t (*)(const T* a, const T* b);

    gdrPtrVector() = default;
    gdrPtrVector(const gdrPtrVector&) = delete;
    gdrPtrVector& operator=(const gdrPtrVector&) = delete;
    ~gdrPtrVector() = default;

    bool init() {
        m_end = 0;
        m_cursor = 0;
        return m_block.alloc(m_step) != nullptr;
    }
    bool grow() {
        if (!hasStorage())
            return false;
        // Geometric beyond the step (whole slots): appending n elements costs O(n).
        const int32_t half = m_block.byteSize() / 2 / kSlot * kSlot;
        return m_block.extend(std::max(m_step, half)) != nullptr;
    }
    bool append(T* element) {
        if (!makeRoom())
            return false;
        slotArray()[m_end++] = element;
        return true;
    }
    // Inserts in front; a walk in progress stays on its element.
    bool prepend(T* element) {
        if (!makeRoom())
            return false;
        shiftUp(slotArray() + 1, slotArray(), slotArray() + m_end);
        ++m_end;
        slotArray()[0] = element;
        return true;
    }

    T* first() {
        if (m_end == 0)
            return nullptr;
        m_cursor = 0;
        return slotArray()[0];
    }
    T* next() {
        if (m_end == 0)
            return nullptr;
        if (m_cursor < m_end)
            ++m_cursor;
        return m_cursor < m_end ? slotArray()[m_cursor] : nullptr;
    }
    // The element the walk stands on, or null.
    T* current() const { return m_cursor < m_end ? slotArray()[m_cursor] : nullptr; }

    T** find(const T* element) const {
        for (int32_t i = 0; i < m_end; ++i)
            if (slotArray()[i] == element)
                return slotArray() + i;
        return nullptr;
    }
    int32_t indexOf(const T* element) const {
        T** slot = find(element);
        return slot ? int32_t(slot - slotArray()) : -1;
    }
    T* removeAt(T** slot) {
        if (m_end == 0 || !slot || slot < slotArray() || slot >= slotArray() + m_end)
            return nullptr;
        T* element = *slot;
        shiftDown(slot, slot + 1, slotArray() + m_end);
        --m_end;
        return element;
    }
    T* removeAtIndex(int32_t index) {
        return index >= 0 && index < m_end ? removeAt(slotArray() + index) : nullptr;
    }
    bool remove(const T* element) {
        T** slot = find(element);
        return slot && removeAt(slot) != nullptr;
    }

    // The shifting part of a removal: the cursor follows the removal rule with
    // dst as the removed slot, then [first, last) moves down to dst.
    void shiftDown(T** dst, T** first, T** last) {
        const int32_t s = int32_t(dst - slotArray());
        if (m_cursor >= s && m_cursor > 0)
            --m_cursor;
        for (T** p = first; p < last; ++p)
            *dst++ = *p;
    }
    // The shifting part of an insertion before first: a cursor on an element
    // of [first, end) moves up with it; then [first, last) moves up one slot.
    void shiftUp(T** /*dst*/, T** first, T** last) {
        const int32_t f = int32_t(first - slotArray());
        if (m_cursor >= f && m_cursor < m_end)
            ++m_cursor;
        for (T** p = last; p > first; --p)
            *p = *(p - 1);
    }

    bool clear() {
        if (m_end == 0)
            return true;
        return freeStorage();
    }
    bool freeStorage() {
        m_block.clear();
        m_end = 0;
        m_cursor = 0;
        return true;
    }

    // Hoare partition around the middle element; not stable; the cursor stays.
    // Callers pass lo = 0, hi = count - 1, n = count.
    void sort(CompareFn compare, int32_t lo, int32_t hi, int32_t n) {
        T** v = slotArray();
        while (true) {
            T* pivot = v[(lo + hi) / 2];
            int32_t i = lo;
            int32_t j = hi;
            do {
                while (i < n && compare(v[i], pivot) < 0)
                    ++i;
                while (j >= 0 && compare(pivot, v[j]) < 0)
                    --j;
                if (i <= j) {
                    T* t = v[i];
                    v[i] = v[j];
                    v[j] = t;
                    ++i;
                    --j;
                }
            } while (i <= j);
            // Recurse into the smaller side, loop on the larger: bounded stack,
            // same result as handling the parts in any order.
            const bool leftPart = lo < j;
            const bool rightPart = i < hi;
            if (leftPart && rightPart) {
                if (j - lo < hi - i) {
                    sort(compare, lo, j, n);
                    lo = i;
                } else {
                    sort(compare, i, hi, n);
                    hi = j;
                }
            } else if (leftPart) {
                hi = j;
            } else if (rightPart) {
                lo = i;
            } else {
                return;
            }
        }
    }
    void sort(CompareFn compare) {
        if (m_end >= 2)
            sort(compare, 0, m_end - 1, m_end);
    }

    int32_t count() const { return m_end; }
    bool isEmpty() const { return m_end == 0; }
    T* at(int32_t index) const { return slotArray()[index]; }
    // Whole slots, at least one.
    void setStep(int32_t bytes) { m_step = std::max(bytes / kSlot, 1) * kSlot; }
    bool hasStorage() const { return m_block.bytes() != nullptr; }

    // Range-for over the elements (does not move the walk cursor).
    T** begin() const { return slotArray(); }
    T** end() const { return slotArray() + m_end; }

protected:
    T** slotArray() const { return m_block.data(); }

private:
    static constexpr int32_t kSlot = int32_t(sizeof(T*));

    bool makeRoom() {
        if (!hasStorage() && !init())
            return false;
        if (int64_t(m_end + 1) * kSlot > m_block.byteSize())
            return grow();
        return true;
    }

    gdrMemBlock<T*> m_block;
    int32_t m_end = 0;
    int32_t m_cursor = 0;
    int32_t m_step = kSlot;
};

// A pointer vector that owns its elements: it creates them on request and
// deletes them all in deleteAll and in its destructor.
template <class T> class gdrOwningPtrVector : public gdrPtrVector<T> {
public:
    gdrOwningPtrVector() = default;
    ~gdrOwningPtrVector() { deleteAll(); }

    bool deleteAll() {
        for (T* element : *this)
            delete element;
        return this->clear();
    }
    // A new default-constructed element, appended. When the storage cannot
    // grow the element is returned all the same, not held by the vector: the
    // caller then owns it.
    T* appendNew() {
        T* element = new T();
        this->append(element);
        return element;
    }
    // Takes ownership of an element made elsewhere (derived classes).
    bool adopt(T* element) {
        if (this->append(element))
            return true;
        delete element;
        return false;
    }
    // Deletes one element (and takes it out).
    bool destroy(T* element) {
        if (!this->remove(element))
            return false;
        delete element;
        return true;
    }
};
