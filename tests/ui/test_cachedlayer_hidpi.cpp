// Widgets in front of an animated background, drawn from cached pictures, at pixel ratio 2.
#include "CachedLayerChecks.h"

using namespace kv20;
using namespace kv20::test;

// Applies each front change to a fresh window, captures the cached result, then removes the layers
// and compares it with the same state painted directly.
class CachedLayerHiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void looksAsPaintedAfterEachChange_data() {
        QTest::addColumn<int>("change");
        const auto changes = frontChanges();
        // The row carries only an index; frontChanges() builds its list in the same order on each
        // call, so the test finds the same change again.
        for (int i = 0; i < changes.size(); ++i)
            QTest::newRow(changes[i].first) << i;
    }
    void looksAsPaintedAfterEachChange() {
        QFETCH(int, change);
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        FrontWindow front;
        front.cache();
        QVERIFY(front.show());
        front.shown();
        // Moving the background before the change shows that movement alone leaves both render
        // counts at 1.
        front.background->step();
        front.shown();
        QCOMPARE(front.buttonLayer->renders(), 1);
        QCOMPARE(front.boxLayer->renders(), 1);
        frontChanges()[change].second.apply(front);
        front.background->step();
        const QImage cached = front.shown();
        // No step() between the two captures: the gradient's phase must match, or the background
        // itself would differ.
        front.uncache();
        const QString wrong = unlike(cached, front.shown(), 2);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

int main(int argc, char *argv[]) {
    // Qt reads this while the application object is constructed, so it must be set first;
    // QTEST_MAIN would leave no place for it.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    CachedLayerHiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cachedlayer_hidpi.moc"
