// Names broken into lines: between words where they can be, inside a word only where one line does
// not hold it, never losing a character.
#include "ui/common/TextWrap.h"

#include <QApplication>
#include <QTest>

using namespace kv20;

class TextWrapTest : public QObject {
    Q_OBJECT

private slots:
    // The line's width is that of `room` in the application's font.
    void wrapLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << "Gaming Mouse"
                              << "Gaming Mouse" << QStringList{"Gaming Mouse"};
        QTest::newRow("between words") << "Gaming Mouse KV20"
                                       << "Gaming Mouse" << QStringList{"Gaming Mouse", "KV20"};
        QTest::newRow("a word wider than the line") << "WWWWWWWWWW"
                                                    << "WWWW" << QStringList{"WWWW", "WWWW", "WW"};
        QTest::newRow("long word after a short one") << "A BBBBBB"
                                                     << "BBBB" << QStringList{"A", "BBBB", "BB"};
        QTest::newRow("empty") << ""
                               << "WWWW" << QStringList{""};
    }
    void wrapLines() {
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(QStringList, lines);
        const QFontMetrics metrics(QApplication::font());
        QCOMPARE(kv20::wrapLines(text, metrics, metrics.horizontalAdvance(room)), lines);
    }
};

QTEST_MAIN(TextWrapTest)
#include "test_textwrap.moc"
