#include "ui/home/SlotPool.h"

#include <algorithm>
#include <bit>
#include <new>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

namespace kv20 {

namespace {
constexpr size_t kSlabTarget = size_t(1) << 18; // about a quarter of a megabyte a slab
}

SlotPool::~SlotPool() {
    release();
}

uchar *SlotPool::map(size_t bytes) {
#if defined(Q_OS_UNIX)
    // Straight from the system, so that an empty slab's pages go back to it at once: through the
    // allocator they could stay the process's, between blocks still in use.
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<uchar *>(memory);
#else
    return static_cast<uchar *>(::operator new(bytes));
#endif
}

void SlotPool::unmap(uchar *base, size_t bytes) {
#if defined(Q_OS_UNIX)
    munmap(base, bytes);
#else
    Q_UNUSED(bytes);
    ::operator delete(base);
#endif
}

void SlotPool::release() {
    for (const Slab &slab : m_slabs)
        unmap(slab.base, m_slabBytes);
    m_slabs.clear();
    m_firstWithFree = 0;
    m_freeSlots = 0;
    m_emptySlabs = 0;
}

void SlotPool::reset(size_t slotBytes) {
    release();
    // Slots keep the alignment of the pixels in them.
    m_slotBytes = std::max<size_t>(16, (slotBytes + 15) / 16 * 16);
    m_slotsPerSlab = std::max<size_t>(16, kSlabTarget / m_slotBytes);
    m_slabBytes = m_slotsPerSlab * m_slotBytes;
}

void *SlotPool::take() {
    while (m_firstWithFree < m_slabs.size() && m_slabs[m_firstWithFree].freeCount == 0)
        ++m_firstWithFree;
    if (m_firstWithFree == m_slabs.size()) {
        Slab slab{map(m_slabBytes), std::vector<quint64>((m_slotsPerSlab + 63) / 64, ~quint64(0)), m_slotsPerSlab};
        if (m_slotsPerSlab % 64)
            slab.free.back() = (quint64(1) << (m_slotsPerSlab % 64)) - 1;
        const auto at = std::upper_bound(m_slabs.begin(), m_slabs.end(), slab.base,
                                         [](const uchar *base, const Slab &s) { return base < s.base; });
        m_firstWithFree = size_t(at - m_slabs.begin());
        m_slabs.insert(at, std::move(slab));
        ++m_emptySlabs;
        m_freeSlots += m_slotsPerSlab;
    }
    Slab &slab = m_slabs[m_firstWithFree];
    if (slab.freeCount == m_slotsPerSlab)
        --m_emptySlabs;
    const auto word = std::find_if(slab.free.begin(), slab.free.end(), [](quint64 w) { return w != 0; });
    const int bit = std::countr_zero(*word);
    *word &= *word - 1;
    --slab.freeCount;
    --m_freeSlots;
    return slab.base + (size_t(word - slab.free.begin()) * 64 + size_t(bit)) * m_slotBytes;
}

void SlotPool::give(void *slot) {
    const auto *at = static_cast<const uchar *>(slot);
    const auto it =
        std::upper_bound(m_slabs.begin(), m_slabs.end(), at, [](const uchar *p, const Slab &s) { return p < s.base; }) -
        1;
    const size_t index = size_t((at - it->base)) / m_slotBytes;
    it->free[index / 64] |= quint64(1) << (index % 64);
    ++it->freeCount;
    ++m_freeSlots;
    const size_t slabIndex = size_t(it - m_slabs.begin());
    m_firstWithFree = std::min(m_firstWithFree, slabIndex);
    if (it->freeCount < m_slotsPerSlab)
        return;
    // Empty: one slab stays in reserve; of two empty ones, the later goes back.
    if (m_emptySlabs == 0) {
        ++m_emptySlabs;
        return;
    }
    size_t last = m_slabs.size();
    while (last-- > 0 && m_slabs[last].freeCount != m_slotsPerSlab) {
    }
    const size_t drop = last == slabIndex ? slabIndex : last;
    unmap(m_slabs[drop].base, m_slabBytes);
    m_freeSlots -= m_slotsPerSlab;
    m_slabs.erase(m_slabs.begin() + std::ptrdiff_t(drop));
    if (m_firstWithFree > drop)
        --m_firstWithFree;
}

const uchar *SlotPool::spreadFrom() const {
    if (m_freeSlots < 2 * m_slotsPerSlab)
        return nullptr;
    // The first slab from which on the slots in use fit into the free ones before it.
    size_t usedAfter = 0, freeAfter = 0, first = m_slabs.size();
    for (size_t i = m_slabs.size(); i-- > 0;) {
        usedAfter += m_slotsPerSlab - m_slabs[i].freeCount;
        freeAfter += m_slabs[i].freeCount;
        if (usedAfter > m_freeSlots - freeAfter)
            break;
        first = i;
    }
    // Nothing to move, or too little to give a slab back.
    if (first == m_slabs.size() || m_slabs.size() - first < 2)
        return nullptr;
    return m_slabs[first].base;
}

} // namespace kv20
