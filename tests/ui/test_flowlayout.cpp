// Rows that wrap: as many items on a row as its width holds, each row centred, and with balancing
// rows of even length where they fit as well.
#include "ui/common/FlowLayout.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace kv20;

namespace {

// A widget of a given width and 20 px high.
class Box : public QWidget {
public:
    Box(int width, QWidget *parent) : QWidget(parent), m_width(width) {}
    QSize sizeHint() const override { return {m_width, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_width;
};

} // namespace

class FlowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Items 100 px wide, 10 px apart: how many stand on each row.
    void rows_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("balanced");
        QTest::addColumn<QList<int>>("perRow");
        QTest::newRow("one row") << 6 << 700 << false << QList<int>{6};
        QTest::newRow("five and one") << 6 << 540 << false << QList<int>{5, 1};
        QTest::newRow("balanced: three and three") << 6 << 540 << true << QList<int>{3, 3};
        QTest::newRow("balanced: one row stays one") << 6 << 700 << true << QList<int>{6};
        QTest::newRow("balanced: three rows of two") << 6 << 210 << true << QList<int>{2, 2, 2};
        QTest::newRow("balanced: four and three") << 7 << 540 << true << QList<int>{4, 3};
    }
    void rows() {
        QFETCH(int, items);
        QFETCH(int, width);
        QFETCH(bool, balanced);
        QFETCH(QList<int>, perRow);
        QWidget holder;
        auto *flow = new FlowLayout(&holder, 10);
        flow->setBalanced(balanced);
        QList<QWidget *> boxes;
        for (int i = 0; i < items; ++i) {
            boxes << new Box(100, &holder);
            flow->addWidget(boxes.last());
        }
        flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
        QList<int> counted;
        int rowTop = -1;
        for (QWidget *box : boxes) {
            if (box->y() != rowTop) {
                counted << 0;
                rowTop = box->y();
            }
            ++counted.last();
            QVERIFY(box->x() >= 0 && box->geometry().right() < width);
        }
        QCOMPARE(counted, perRow);
        QCOMPARE(flow->heightForWidth(width), int(perRow.size()) * 20 + (int(perRow.size()) - 1) * 10);
    }
};

QTEST_MAIN(FlowLayoutTest)
#include "test_flowlayout.moc"
