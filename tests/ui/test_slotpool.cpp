// The particle field's tiles take their pixels from a pool of slots in slabs: the slabs go back to
// the system once their slots are free, and slots spread thin over many slabs can be gathered into
// fewer.
#include "ui/home/SlotPool.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace kv20;

class SlotPoolTest : public QObject {
    Q_OBJECT
private slots:
    void givesEmptySlabsBack_data() {
        QTest::addColumn<int>("slotBytes");
        QTest::addColumn<bool>("reversed");
        QTest::newRow("tile at ratio 1, given back in order") << 256 << false;
        QTest::newRow("tile at ratio 2, given back last first") << 1024 << true;
        QTest::newRow("indexes at ratio 1.5, given back in order") << 144 << false;
    }
    void givesEmptySlabsBack() {
        QFETCH(int, slotBytes);
        QFETCH(bool, reversed);
        SlotPool pool;
        pool.reset(size_t(slotBytes));
        const size_t perSlab = pool.slotsPerSlab(), slab = pool.slabBytes() + perSlab * size_t(slotBytes);
        std::vector<void *> taken;
        for (size_t i = 0; i < 5 * perSlab + 3; ++i) {
            taken.push_back(pool.take());
            std::memset(taken.back(), int(i), size_t(slotBytes)); // each slot is the caller's own
        }
        QCOMPARE(pool.slabBytes(), 6 * slab);
        // No two taken overlap.
        std::vector<void *> sorted = taken;
        std::sort(sorted.begin(), sorted.end(), std::less<void *>());
        QVERIFY(std::adjacent_find(sorted.begin(), sorted.end(), [slotBytes](void *a, void *b) {
                    return static_cast<uchar *>(a) + slotBytes > static_cast<uchar *>(b);
                }) == sorted.end());
        if (reversed)
            std::reverse(taken.begin(), taken.end());
        for (void *slot : taken)
            pool.give(slot);
        // One empty slab is kept for the next slot taken; every other one went back.
        QCOMPARE(pool.slabBytes(), slab);
        // A slot taken and given back over and over at the edge of the slabs does not grow them.
        std::vector<void *> full;
        for (size_t i = 0; i < perSlab; ++i)
            full.push_back(pool.take());
        for (int i = 0; i < 10; ++i)
            pool.give(pool.take());
        QCOMPARE(pool.slabBytes(), 2 * slab);
    }

    void gathersSlotsSpreadThin() {
        // Slots taken over eight slabs, then most of them given back here and there, as trails fade:
        // the ones left move into the first slabs and the rest of the slabs go back.
        SlotPool pool;
        pool.reset(1024);
        const size_t perSlab = pool.slotsPerSlab(), slabs = 8;
        std::vector<quint32 *> taken;
        for (size_t i = 0; i < slabs * perSlab; ++i) {
            taken.push_back(static_cast<quint32 *>(pool.take()));
            std::fill_n(taken.back(), 256, quint32(i));
        }
        const size_t slab = pool.slabBytes() / slabs;
        QVERIFY(!pool.spreadFrom()); // all in use
        std::vector<quint32 *> kept;
        for (size_t i = 0; i < taken.size(); ++i) {
            if (i % 3 == 0)
                kept.push_back(taken[i]);
            else
                pool.give(taken[i]);
        }
        QCOMPARE(pool.slabBytes(), slabs * slab); // every slab still holds a slot in use
        const uchar *from = pool.spreadFrom();
        QVERIFY(from);
        for (quint32 *&slot : kept)
            if (std::greater_equal<const uchar *>()(reinterpret_cast<const uchar *>(slot), from)) {
                auto *to = static_cast<quint32 *>(pool.take());
                QVERIFY(std::less<const uchar *>()(reinterpret_cast<const uchar *>(to), from));
                std::copy_n(slot, 256, to);
                pool.give(slot);
                slot = to;
            }
        // A third of eight slabs' slots fit in three; one more is kept in reserve.
        QVERIFY2(pool.slabBytes() <= 4 * slab, qPrintable(QString::number(pool.slabBytes() / slab)));
        QVERIFY(!pool.spreadFrom());
        for (size_t k = 0; k < kept.size(); ++k)
            QCOMPARE(kept[k][255], quint32(3 * k));
    }
};

QTEST_MAIN(SlotPoolTest)

#include "test_slotpool.moc"
