// What reaches the window on a screen of device-pixel ratio 2 is what the particle field drew, and
// is the reference picture of that ratio, although each frame repaints only the tiles it changed.
#include "ParticleFieldScenario.h"

#include <QApplication>
#include <QTest>

using namespace kv20::test;

class ParticleFieldHiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheGradientBeforeTheFirstFrame() {
        const QString wrong = gradientOnScreen();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void windowShowsWhatWasDrawn_data() {
        QTest::addColumn<int>("paintEvery");
        QTest::newRow("a paint after every frame") << 1;
        QTest::newRow("a paint after every other frame") << 2;
    }
    void windowShowsWhatWasDrawn() {
        QFETCH(int, paintEvery);
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        const QString wrong = runOnScreen(paintEvery);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

int main(int argc, char *argv[]) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ParticleFieldHiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_particlefield_hidpi.moc"
