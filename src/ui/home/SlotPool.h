#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace kv20 {

// Memory in slots of one size, many to a slab taken from the system. A slot is always taken from
// the first slab that has one free, so that the slots in use gather in the first slabs while the
// later ones empty out; a slab whose slots are all free again goes back to the system (one is kept
// in reserve, so that a slot taken and given back over and over does not map and unmap a slab
// each time).
class SlotPool {
public:
    SlotPool() = default;
    ~SlotPool();
    SlotPool(const SlotPool &) = delete;
    SlotPool &operator=(const SlotPool &) = delete;

    // Gives every slab back and makes slots of this many bytes from then on.
    void reset(size_t slotBytes);
    // A free slot's memory, holding whatever it was last given back with.
    void *take();
    // A slot from take() is free again.
    void give(void *slot);
    // Where the slots in use are spread over more slabs than they need (two slabs' worth of free
    // slots or more, the reserve counted), the address from which on they should move: the slots
    // in use at or after it fit into the free ones before it, and take() gives those first. Null
    // where they are not spread.
    const uchar *spreadFrom() const;
    // The slabs' memory taken from the system, in bytes.
    size_t slabBytes() const { return m_slabs.size() * m_slabBytes; }
    size_t slotsPerSlab() const { return m_slotsPerSlab; }

private:
    struct Slab {
        uchar *base;
        std::vector<quint64> free; // a bit per slot, set where the slot is free
        size_t freeCount;
    };
    void release();
    static uchar *map(size_t bytes);
    static void unmap(uchar *base, size_t bytes);

    std::vector<Slab> m_slabs; // in the order of their addresses
    size_t m_slotBytes = 0;
    size_t m_slotsPerSlab = 0;
    size_t m_slabBytes = 0;
    size_t m_firstWithFree = 0; // no slab before it has a free slot
    size_t m_freeSlots = 0;
    int m_emptySlabs = 0;
};

} // namespace kv20
