// Widgets in front of an animated background, drawn from cached pictures, at pixel ratio 1.
#include "CachedLayerChecks.h"

using namespace kv20;
using namespace kv20::test;

class CachedLayerTest : public QObject {
    Q_OBJECT
private slots:
    void looksAsPaintedAndKeepsItsPicture() {
        // The window shown with the layers is the window painted directly, within the rounding of
        // blending a translucent picture once more; while only the background moves, each layer
        // keeps the one picture it made.
        FrontWindow front;
        front.cache();
        QVERIFY(front.show());
        front.shown();
        const int buttonRenders = front.buttonLayer->renders(), boxRenders = front.boxLayer->renders();
        QCOMPARE(buttonRenders, 1);
        QCOMPARE(boxRenders, 1);
        for (int i = 0; i < 5; ++i) {
            front.background->step();
            const QImage cached = front.shown();
            QCOMPARE(front.buttonLayer->renders(), buttonRenders);
            QCOMPARE(front.boxLayer->renders(), boxRenders);
            if (i == 4) {
                front.uncache();
                const QString wrong = unlike(cached, front.shown(), 2);
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            }
        }
    }

    void newPictureWhenTheFrontChanges_data() {
        QTest::addColumn<int>("change");
        const auto changes = frontChanges();
        for (int i = 0; i < changes.size(); ++i)
            QTest::newRow(changes[i].first) << i;
    }
    void newPictureWhenTheFrontChanges() {
        QFETCH(int, change);
        const FrontChange what = frontChanges()[change].second;
        FrontWindow front;
        front.cache();
        QVERIFY(front.show());
        front.shown();
        CachedLayer *changed = what.button ? front.buttonLayer : front.boxLayer;
        CachedLayer *other = what.button ? front.boxLayer : front.buttonLayer;
        const int before = changed->renders(), otherBefore = other->renders();
        what.apply(front);
        front.background->step();
        const QImage cached = front.shown();
        QCOMPARE(changed->renders(), before + 1);
        QCOMPARE(other->renders(), otherBefore);
        front.uncache();
        const QString wrong = unlike(cached, front.shown(), 2);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

QTEST_MAIN(CachedLayerTest)
#include "test_cachedlayer.moc"
