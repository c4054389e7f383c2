// The home page's particle field draws the same pictures as before its drawing was made
// incremental, and what reaches the window is what it drew, although each frame repaints only the
// tiles that it changed.
#include "ParticleFieldScenario.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace kv20;
using namespace kv20::test;

class ParticleFieldTest : public QObject {
    Q_OBJECT
private slots:
    void drawsTheReferenceFrames_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("frame");
        QTest::newRow("ratio 1, first frame") << 1.0 << 1;
        QTest::newRow("ratio 1, after the run") << 1.0 << kScenarioFrames;
        QTest::newRow("ratio 1.5, after the run") << 1.5 << kScenarioFrames;
        QTest::newRow("ratio 2, after the run") << 2.0 << kScenarioFrames;
    }
    void drawsTheReferenceFrames() {
        QFETCH(qreal, ratio);
        QFETCH(int, frame);
        ParticleField field;
        field.setSeed(kScenarioSeed);
        field.create(kScenarioSize, ratio);
        for (int i = 0; i < frame; ++i)
            field.renderFrame(scenarioStep(field, i));
        const QImage reference = referenceFrame(ratio, frame);
        QVERIFY(!reference.isNull());
        const QString wrong = differences(field.buffer(), reference,
                                          QStringLiteral("particlefield-ratio%1-frame%2").arg(ratio).arg(frame));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void showsTheGradientBeforeTheFirstFrame() {
        const QString wrong = gradientOnScreen();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void windowShowsWhatWasDrawn_data() {
        QTest::addColumn<int>("paintEvery");
        QTest::newRow("a paint after every frame") << 1;
        QTest::newRow("a paint after every third frame") << 3;
    }
    void windowShowsWhatWasDrawn() {
        QFETCH(int, paintEvery);
        const QString wrong = runOnScreen(paintEvery);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void fieldInsideAWindowShowsWhatItDrew() {
        // A field that is not at its window's corner copies its rows to its own place in the
        // window's image.
        QWidget window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(QRect(window.screen()->geometry().topLeft(), QSize(400, 260)));
        auto *field = new ParticleField(&window);
        field->setManualFrames(true);
        field->setSeed(kScenarioSeed);
        field->setGeometry(QRect(QPoint(30, 20), kScenarioSize));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 20; ++i)
            field->advance(scenarioStep(*field, i));
        const QString wrong = differences(shownOnScreen(window, field->geometry()), field->buffer(),
                                          QStringLiteral("particlefield-inside-window"));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void restingTilesAreLeftAsTheyWouldBeDrawn_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ratio 1") << 1.0;
        QTest::newRow("ratio 1.5") << 1.5;
        QTest::newRow("ratio 2") << 2.0;
    }
    void restingTilesAreLeftAsTheyWouldBeDrawn() {
        // One field leaves the tiles alone that cannot change, the other veils and draws the whole
        // field every frame as the algorithm is written. Over a long run (the pointer moving, then
        // resting while the particles slow down, the veil fades their trails to rest and some
        // twinkle) both draw the same pictures, while the first works on ever fewer tiles.
        QFETCH(qreal, ratio);
        ParticleField fast, full;
        full.setSkipRestingTiles(false);
        for (ParticleField *field : {&fast, &full}) {
            field->setSeed(kScenarioSeed);
            field->create(QSize(480, 300), ratio);
        }
        qint64 now = 1'000'000;
        for (int i = 0; i < 900; ++i) {
            now += 16;
            for (ParticleField *field : {&fast, &full}) {
                if (i < 120) {
                    const double a = i * 0.05;
                    field->setPointer(QPointF(240 + 150 * std::cos(a), 150 + 90 * std::sin(a)), now);
                }
                field->renderFrame(now);
            }
            if (i % 150 == 149 || i == 899) {
                const QString wrong =
                    differences(fast.buffer(), full.buffer(),
                                QStringLiteral("particlefield-resting-ratio%1-frame%2").arg(ratio).arg(i + 1));
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("frame %1: %2").arg(i + 1).arg(wrong)));
            }
        }
        QVERIFY(fast.twinkleActive());
        QCOMPARE(full.workedShare(), 1.0);
        QVERIFY2(fast.workedShare() < 0.5, qPrintable(QString::number(fast.workedShare())));
    }

    void changedTilesHoldEveryChangedPixel_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ratio 1") << 1.0;
        QTest::newRow("ratio 1.1") << 1.1;
        QTest::newRow("ratio 2") << 2.0;
    }
    void changedTilesHoldEveryChangedPixel() {
        // The window's start size: particles are spread thinly enough that much of it rests.
        QFETCH(qreal, ratio);
        ParticleField field;
        field.setSeed(5);
        field.resize(1550, 810);
        field.create(QSize(1550, 810), ratio);
        qint64 now = 1'000'000;
        field.setPointer(QPointF(700, 400), now);
        field.advance(now += 16);
        QCOMPARE(field.changedRegion(), QRegion(0, 0, 1550, 810)); // a fresh field is shown whole
        double smallest = 1;
        for (int i = 0; i < 80; ++i) {
            const QImage before = field.buffer().copy();
            if (i == 40) // the pointer rests from here on: twinkling starts
                now += 5001;
            field.advance(now += 16);
            const QImage after = field.buffer();
            const QRegion changed = field.changedRegion();
            // The rectangles are a region's own: none overlaps another, or the window's region
            // arithmetic over them goes wrong.
            QRegion united;
            for (const QRect &r : changed) {
                QVERIFY2(
                    !united.intersects(r),
                    qPrintable(
                        QStringLiteral("frame %1: rectangles overlap at (%2, %3)").arg(i + 2).arg(r.x()).arg(r.y())));
                united += r;
            }
            // The device pixels that a repaint of these logical rectangles reaches: each widened
            // to whole device pixels.
            std::vector<bool> reached(size_t(after.width()) * after.height());
            for (const QRect &r : changed) {
                const int x0 = int(std::floor(r.left() * ratio)), x1 = int(std::ceil((r.right() + 1) * ratio));
                const int y0 = int(std::floor(r.top() * ratio)), y1 = int(std::ceil((r.bottom() + 1) * ratio));
                for (int y = y0; y < std::min(y1, after.height()); ++y)
                    std::fill(reached.begin() + y * after.width() + x0,
                              reached.begin() + y * after.width() + std::min(x1, after.width()), true);
            }
            for (int y = 0; y < after.height(); ++y) {
                const auto *a = reinterpret_cast<const QRgb *>(before.constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(after.constScanLine(y));
                for (int x = 0; x < after.width(); ++x)
                    if (a[x] != b[x] && !reached[size_t(y) * after.width() + x])
                        QFAIL(qPrintable(QStringLiteral("frame %1 changed device pixel (%2, %3) outside its tiles")
                                             .arg(i + 2)
                                             .arg(x)
                                             .arg(y)));
            }
            qint64 area = 0;
            for (const QRect &r : changed)
                area += qint64(r.width()) * r.height();
            smallest = std::min(smallest, double(area) / (1550.0 * 810.0));
        }
        // Not the whole field every frame: the point of the tiles.
        QVERIFY2(smallest < 0.8, qPrintable(QString::number(smallest)));
    }

    void holdsPixelsOnlyWhereSomethingShows_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ratio 1") << 1.0;
        QTest::newRow("ratio 1.5") << 1.5;
        QTest::newRow("ratio 2") << 2.0;
    }
    void holdsPixelsOnlyWhereSomethingShows() {
        // Most of the field is its background colour. Frame after frame, as particles move and the
        // veil fades what they drew, a tile holds pixels of its own exactly while one of its pixels
        // is not the background: none kept for a tile faded all the way, none missing under a
        // particle (the frames themselves are held to the reference by the tests above).
        QFETCH(qreal, ratio);
        ParticleField field;
        field.setSeed(kScenarioSeed);
        field.create(QSize(1550, 810), ratio); // the window's start size
        const QRgb background = theme::fieldTop.rgb();
        const auto edges = [ratio](int logical, int device) {
            std::vector<int> edge;
            for (int i = 0; i * ParticleCompositor::kTile < logical; ++i)
                edge.push_back(std::min(device, int(std::lround(i * ParticleCompositor::kTile * ratio))));
            edge.push_back(device);
            return edge;
        };
        qint64 now = 1'000'000;
        int fewest = std::numeric_limits<int>::max(), most = 0;
        for (int i = 0; i < 600; ++i) {
            now += 16;
            if (i < 200) { // the pointer sweeps the field, drawing particles after it
                const double a = i * 0.05;
                field.setPointer(QPointF(775 + 500 * std::cos(a), 405 + 300 * std::sin(a)), now);
            }
            field.renderFrame(now);
            if (i % 50 != 49)
                continue;
            const QImage frame = field.buffer();
            const std::vector<int> columns = edges(1550, frame.width()), rows = edges(810, frame.height());
            QCOMPARE(field.tileCount(), QSize(int(columns.size()) - 1, int(rows.size()) - 1));
            int drawn = 0;
            for (size_t ty = 0; ty + 1 < rows.size(); ++ty)
                for (size_t tx = 0; tx + 1 < columns.size(); ++tx) {
                    bool shows = false;
                    for (int y = rows[ty]; y < rows[ty + 1] && !shows; ++y) {
                        const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
                        shows = std::any_of(line + columns[tx], line + columns[tx + 1],
                                            [background](QRgb p) { return p != background; });
                    }
                    drawn += shows;
                }
            QCOMPARE(field.heldTiles(), drawn);
            fewest = std::min(fewest, drawn);
            most = std::max(most, drawn);
        }
        // The field is neither empty nor drawn all over: about a fifth of it at first, two fifths
        // once the sweep has sent particles across it. (The veil leaves the faintest trace of a
        // trail a level or two from the background for good, as a canvas's veil does.)
        const int tiles = field.tileCount().width() * field.tileCount().height();
        QVERIFY2(fewest > 0 && most < tiles / 2,
                 qPrintable(QStringLiteral("%1..%2 of %3").arg(fewest).arg(most).arg(tiles)));
        // At rest most of the held tiles are such traces, a byte a pixel; and where trails faded,
        // the memory their pixels took has gone back to the system, but for a few slabs of a
        // quarter of a megabyte that each kind of slot keeps at hand.
        const auto widest = [](const std::vector<int> &edge) {
            int most = 0;
            for (size_t k = 0; k + 1 < edge.size(); ++k)
                most = std::max(most, edge[k + 1] - edge[k]);
            return size_t(most);
        };
        const QImage frame = field.buffer();
        const size_t slotPixels = widest(edges(1550, frame.width())) * widest(edges(810, frame.height()));
        const size_t held = size_t(field.heldTiles()), indexed = size_t(field.indexedTiles());
        QVERIFY2(indexed > held / 2, qPrintable(QStringLiteral("%1 of %2 indexed").arg(indexed).arg(held)));
        const size_t needed = (held - indexed) * slotPixels * 4 + indexed * slotPixels;
        QVERIFY2(field.storedBytes() <= needed + 6 * (size_t(1) << 18),
                 qPrintable(QStringLiteral("%1 bytes for %2").arg(field.storedBytes()).arg(needed)));
    }
};

QTEST_MAIN(ParticleFieldTest)

#include "test_particlefield.moc"
