#pragma once

// Widgets drawn through a cached layer over an animated background look as they look painted
// directly, keep their picture while only the background moves, and get a new one whenever what
// they show changes. Shared by the tests at pixel ratio 1 and 2.

#include "ui/common/CachedLayer.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace kv20::test {

// An opaque background that looks different after every step, as the home page's field does.
class MovingBackground : public QWidget {
public:
    using QWidget::QWidget;
    void step() {
        ++m_phase;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor::fromHsv((m_phase * 37) % 360, 200, 120));
        g.setColorAt(1, QColor::fromHsv((m_phase * 37 + 180) % 360, 160, 60));
        p.fillRect(rect(), g);
    }

private:
    int m_phase = 0;
};

// A frameless window at the screen's corner: the background, and in front of it a button with a
// translucent rounded background (as the language button) and a box holding a label.
struct FrontWindow {
    QWidget window;
    MovingBackground *background;
    QPushButton *button;
    QFrame *box;
    QLabel *label;
    CachedLayer *buttonLayer = nullptr;
    CachedLayer *boxLayer = nullptr;

    FrontWindow() {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(QRect(window.screen()->geometry().topLeft(), QSize(320, 200)));
        background = new MovingBackground(&window);
        background->setGeometry(window.rect());
        button = new QPushButton(QStringLiteral("English"), &window);
        button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255, 255, 255, 40); color: white; "
                                             "border: 1px solid rgba(255, 255, 255, 90); border-radius: 6px; }"
                                             "QPushButton:hover { background: rgba(255, 255, 255, 90); }"
                                             "QPushButton:focus { border: 2px solid #ff6a00; }"));
        button->setGeometry(20, 20, 120, 36);
        box = new QFrame(&window);
        box->setStyleSheet(QStringLiteral("QFrame { background: rgba(10, 20, 60, 150); border-radius: 8px; }"));
        box->setGeometry(60, 80, 200, 90);
        auto *layout = new QVBoxLayout(box);
        label = new QLabel(QStringLiteral("Gaming Mouse KV20"), box);
        label->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
        layout->addWidget(label);
    }

    // Shown and active (so that a focused button shows its focus).
    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    void cache() {
        buttonLayer = CachedLayer::apply(button);
        boxLayer = CachedLayer::apply(box);
    }
    void uncache() {
        button->setGraphicsEffect(nullptr);
        box->setGraphicsEffect(nullptr);
        buttonLayer = boxLayer = nullptr;
    }

    // The screen as the window's backing store put it there, in device pixels.
    QImage shown() const {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QImage screen = window.screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        return screen.copy(QRect(QPoint(0, 0), window.size() * window.devicePixelRatioF()));
    }
};

// Empty when the two pictures differ by at most `tolerance` in every channel; else where not.
inline QString unlike(const QImage &a, const QImage &b, int tolerance) {
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(p[x]) - qRed(q[x])) > tolerance || std::abs(qGreen(p[x]) - qGreen(q[x])) > tolerance ||
                std::abs(qBlue(p[x]) - qBlue(q[x])) > tolerance)
                return QStringLiteral("pixel (%1, %2): %3 cached, %4 painted")
                    .arg(x)
                    .arg(y)
                    .arg(p[x] & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(q[x] & 0xffffff, 6, 16, QLatin1Char('0'));
    }
    return {};
}

// One change of what the front shows, and which layer must make its picture anew for it.
struct FrontChange {
    std::function<void(FrontWindow &)> apply;
    bool button; // else the box
};

inline QList<QPair<const char *, FrontChange>> frontChanges() {
    return {
        {"the button's text", {[](FrontWindow &f) { f.button->setText(QStringLiteral("Русский")); }, true}},
        {"the pointer over the button",
         {[](FrontWindow &f) { QTest::mouseMove(f.button, f.button->rect().center()); }, true}},
        {"the button's focus",
         {[](FrontWindow &f) {
              if (f.button->hasFocus())
                  f.button->clearFocus();
              else
                  f.button->setFocus(Qt::TabFocusReason);
          },
          true}},
        {"the button pressed", {[](FrontWindow &f) { f.button->setDown(true); }, true}},
        {"the label's text", {[](FrontWindow &f) { f.label->setText(QStringLiteral("未知设备")); }, false}},
        {"the label's style sheet",
         {[](FrontWindow &f) { f.label->setStyleSheet(QStringLiteral("background: transparent; color: #ff6a00;")); },
          false}},
        {"the label hidden", {[](FrontWindow &f) { f.label->hide(); }, false}},
        {"the label moved", {[](FrontWindow &f) { f.label->move(f.label->pos() + QPoint(0, -5)); }, false}},
        {"a child added", {[](FrontWindow &f) { (new QLabel(QStringLiteral("+"), f.box))->show(); }, false}},
        {"the box's palette", {[](FrontWindow &f) { f.box->setPalette(QPalette(Qt::red)); }, false}},
    };
}

} // namespace kv20::test
