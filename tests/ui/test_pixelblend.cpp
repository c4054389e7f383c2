// The rows that the particle field and the cards in front of it blend themselves give the pixels of
// the raster engine's arithmetic, one pixel at a time, whichever way the processor lets them go:
// eight pixels at a time with AVX2, four with SSE2, and the odd pixels at the end of a row.
#include "ui/common/PixelBlend.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

using namespace kv20;

namespace {

// Travels through the test data as an int and is cast back in each test. Baseline calls only
// pixels::baseline, Avx2 calls pixels::avx2 and lets the baseline finish the row, and Chosen calls
// the function that callers normally use.
enum class Way { Chosen, Baseline, Avx2 };

// Premultiplied pixels: no channel above the alpha; some opaque, some clear, some in between.
std::vector<quint32> premultiplied(QRandomGenerator &random, int n) {
    std::vector<quint32> row(static_cast<size_t>(n));
    for (quint32 &p : row) {
        // One pixel in four is forced clear and one in four opaque; the other half draw any alpha,
        // 0 and 255 included.
        const int kind = random.bounded(4);
        const quint32 alpha = kind == 0 ? 0 : kind == 1 ? 255 : quint32(random.bounded(256));
        // bounded() excludes its upper limit, so the + 1 lets a channel reach the alpha itself. It
        // also keeps the limit above zero for clear pixels: alpha 0 gives bounded(1), which is 0.
        p = qRgba(random.bounded(int(alpha) + 1), random.bounded(int(alpha) + 1), random.bounded(int(alpha) + 1),
                  int(alpha));
    }
    return row;
}

} // namespace

class PixelBlendTest : public QObject {
    Q_OBJECT
private slots:
    void rowsBlendAsPixelsDo_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("length");
        // Lengths on both sides of the block sizes: 1 and 3 fill no block, 4 and 8 fill one
        // exactly, 7 leaves three pixels after a four, and 13 is 8 + 4 + 1.
        const QList<int> lengths{1, 3, 4, 7, 8, 13, 16, 64, 256};
        for (const int n : lengths) {
            QTest::addRow("as chosen, %d pixels", n) << int(Way::Chosen) << n;
            QTest::addRow("without AVX2, %d pixels", n) << int(Way::Baseline) << n;
            QTest::addRow("with AVX2, %d pixels", n) << int(Way::Avx2) << n;
        }
    }
    void rowsBlendAsPixelsDo() {
        QFETCH(int, way);
        QFETCH(int, length);
#if defined(KV20_PIXELS_AVX2)
        // QSKIP returns from the function for this data row, so the AVX2 calls below are never
        // reached on a processor without them.
        if (Way(way) == Way::Avx2 && !pixels::avx2::available())
            QSKIP("this processor has no AVX2");
#else
        if (Way(way) == Way::Avx2)
            QSKIP("built without AVX2 code");
#endif
        const auto overLine = [way](quint32 *line, const quint32 *source, int n) {
            switch (Way(way)) {
            case Way::Chosen:
                return pixels::overLine(line, source, n);
            case Way::Baseline:
                return pixels::baseline::overLine(line, source, n);
            case Way::Avx2:
#if defined(KV20_PIXELS_AVX2)
            {
                // The return value counts the pixels already blended, and both pointers must move
                // on by it. With 13 pixels and 8 done, the baseline blends the 5 from index 8.
                const int done = pixels::avx2::overLine(line, source, n); // the rest as a row goes on
                return pixels::baseline::overLine(line + done, source + done, n - done);
            }
#endif
            // Reached only in a build without AVX2 code, where the skip above has already ended
            // such rows.
            break;
            }
        };
        const auto overLineAlpha = [way](quint32 *line, const quint32 *source, int n, quint32 alpha) {
            switch (Way(way)) {
            case Way::Chosen:
                return pixels::overLineAlpha(line, source, n, alpha);
            case Way::Baseline:
                return pixels::baseline::overLineAlpha(line, source, n, alpha);
            case Way::Avx2:
#if defined(KV20_PIXELS_AVX2)
            {
                const int done = pixels::avx2::overLineAlpha(line, source, n, alpha);
                return pixels::baseline::overLineAlpha(line + done, source + done, n - done, alpha);
            }
#endif
            break;
            }
        };
        const auto veilLine = [way](quint32 *line, quint32 *before, int n, quint32 colour, quint32 keep) {
            switch (Way(way)) {
            case Way::Chosen:
                return pixels::veilLine(line, before, n, colour, keep);
            case Way::Baseline:
                return pixels::baseline::veilLine(line, before, n, colour, keep);
            case Way::Avx2:
#if defined(KV20_PIXELS_AVX2)
            {
                // The saved pixels advance together with the line, or the baseline would store the
                // tail's originals over the first ones.
                const int done = pixels::avx2::veilLine(line, before, n, colour, keep);
                return pixels::baseline::veilLine(line + done, before + done, n - done, colour, keep);
            }
#endif
            break;
            }
        };

        // A fixed seed for each length and way makes a failure repeat with the same pixels: length
        // 8 with Avx2 gives 8 * 7919 + 2 = 63354.
        QRandomGenerator random(quint32(length) * 7919u + quint32(way));
        for (int round = 0; round < 50; ++round) {
            const std::vector<quint32> destination = premultiplied(random, length);
            const std::vector<quint32> source = premultiplied(random, length);
            const quint32 alpha = quint32(random.bounded(255)); // below 255: the scaled blend
            // Premultiplied like the rows: 8, 9 and 10 stay below the alpha 26. The share kept of
            // the destination is 255 - 26 = 229.
            const quint32 veil = qRgba(8, 9, 10, 26);

            // The blends write in place, so each works on its own copy and destination stays
            // untouched for the expected values.
            std::vector<quint32> over = destination, overAlpha = destination, veiled = destination;
            std::vector<quint32> before(size_t(length), 0);
            overLine(over.data(), source.data(), length);
            overLineAlpha(overAlpha.data(), source.data(), length, alpha);
            veilLine(veiled.data(), before.data(), length, veil, 255 - qAlpha(veil));
            for (size_t x = 0; x < size_t(length); ++x) {
                QCOMPARE(over[x], pixels::over(destination[x], source[x]));
                QCOMPARE(overAlpha[x], pixels::over(destination[x], pixels::byteMul(source[x], alpha)));
                // Whole pixels can be added without a carry between channels: an opaque
                // destination keeps 229 of its alpha, and 229 + 26 = 255.
                QCOMPARE(veiled[x], veil + pixels::byteMul(destination[x], 255 - qAlpha(veil)));
                QCOMPARE(before[x], destination[x]);
            }
        }
    }

    void differingPixelsAreFound_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("changed");
        QTest::newRow("none of 16") << 16 << QList<int>{};
        QTest::newRow("the first and the last of 16") << 16 << QList<int>{0, 15};
        QTest::newRow("one in the middle of 9") << 9 << QList<int>{5};
        QTest::newRow("the odd last one of 9") << 9 << QList<int>{8};
        QTest::newRow("a run across the fours of 12") << 12 << QList<int>{3, 4, 5, 6, 7, 8};
        // Bit 63 is the highest in the quint64 result, so 64 pixels are the most one call can
        // report on.
        QTest::newRow("the last of 64") << 64 << QList<int>{63};
        QTest::newRow("the first of 1") << 1 << QList<int>{0};
    }
    void differingPixelsAreFound() {
        // Only the alpha, or one channel, of a pixel differs: each counts, and nothing beyond the
        // row's length is looked at (the rows go on with other pixels).
        QFETCH(int, length);
        QFETCH(QList<int>, changed);
        QRandomGenerator random(11);
        std::vector<quint32> a = premultiplied(random, length + 4);
        std::vector<quint32> b = a;
        // Every bit is inverted, so all four extra pixels differ. For a row of 9, reading too far
        // would show up as bits 9 to 12.
        for (int i = length; i < length + 4; ++i)
            b[size_t(i)] = ~a[size_t(i)];
        quint64 expected = 0;
        for (const int x : changed) {
            // Odd positions flip the lowest alpha bit and even ones the lowest green bit, the
            // smallest change a pixel can have.
            b[size_t(x)] ^= x % 2 ? 0x01000000 : 0x00000100;
            // Bit x stands for pixel x, so changes at 0 and 15 give 0x8001. The cast comes before
            // the shift because an int cannot hold bit 63.
            expected |= quint64(1) << x;
        }
        QCOMPARE(pixels::differing(a.data(), b.data(), length), expected);
    }
};

QTEST_APPLESS_MAIN(PixelBlendTest)

#include "test_pixelblend.moc"
