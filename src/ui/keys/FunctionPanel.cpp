/*
 * Lays out a card of fixed width with a strip of four tabs over a stack of pages: three palettes
 * and the macro list. One index ties them together, so the titles' keys, the tabs and the pages
 * must stay in the same order. A language change sets the titles anew and then shares out the side
 * padding by their widths. The height comes from the window around the panel: followWindow() finds
 * it and watches it through an event filter, and each resize leads to fitToWindow(), which caps
 * the panel's height.
 */
#include "ui/keys/FunctionPanel.h"

#include "i18n/LanguageService.h"
#include "ui/common/PageTabButton.h"
#include "ui/common/Theme.h"
#include "ui/keys/FunctionPalette.h"
#include "ui/macros/MacroListPanel.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kv20 {

namespace {
constexpr int kPanelWidth = 360;
constexpr int kPanelRadius = 12;
constexpr int kWindowMargin = 180; // the window's height the panel leaves to the rest of the page
constexpr int kBoxPadding = 40;
constexpr int kTabStripIndent = 16;
constexpr int kTabPadding = 8;
constexpr int kTabHeight = 36;

const char *const kTabKeys[] = {"systemKey", "keyboardKey", "order", "recordMacro"};

// A tab of the panel's strip: a semibold title, orange under the pointer, accent-coloured and
// underlined while selected.
class PanelTab : public PageTabButton {
public:
    explicit PanelTab(QWidget *parent) : PageTabButton(parent) { setFixedHeight(kTabHeight); }
    // Follows the title and the padding: a title 60 pixels wide with a padding of 8 asks for 76.
    // As the minimum is the same, the row does not squeeze a tab below its title.
    QSize sizeHint() const override { return {textWidth() + 2 * m_padding, kTabHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Measured in the font that paintEvent() draws with, not the widget's own; otherwise the sum
    // in fitTabs() would not match what is shown.
    int textWidth() const { return QFontMetrics(titleFont()).horizontalAdvance(text()); }
    void setPadding(int padding) {
        m_padding = padding;
        updateGeometry();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = isChecked() ? theme::accent : (underMouse() ? theme::accentHover : QColor(Qt::white));
        p.setFont(titleFont());
        p.setPen(colour);
        p.drawText(rect(), Qt::AlignCenter, text());
        if (isChecked())
            p.fillRect(QRect(0, height() - 2, width(), 2), theme::accent);
        if (hasFocus()) {
            p.setPen(QPen(theme::accent, 2));
            p.setBrush(Qt::NoBrush);
            // The bottom edge is drawn in by 3 rather than 1, so that the 2 pixel pen ends just
            // above the underline, which takes the lowest 2 pixels.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -3), 4, 4);
        }
    }

private:
    QFont titleFont() const {
        QFont f = font();
        f.setPixelSize(theme::kSmallFontPx);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    int m_padding = kTabPadding;
};

} // namespace

FunctionPanel::FunctionPanel(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("functionPanel"));
    setFixedWidth(kPanelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, kBoxPadding, 0, kBoxPadding);
    box->setSpacing(16);

    auto *strip = new QWidget(this);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(kTabStripIndent, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto *tab = new PanelTab(strip);
        // clicked comes from a click, not from setChecked(), so setCurrentTab() can set the tabs'
        // states without being called again.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { setCurrentTab(i); });
        m_tabs.append(tab);
        row->addWidget(tab);
    }
    row->addStretch();
    box->addWidget(strip);

    m_pages = new QStackedWidget(this);
    auto *pageBox = new QWidget(this);
    auto *pageMargins = new QVBoxLayout(pageBox);
    pageMargins->setContentsMargins(kTabStripIndent, 0, kTabStripIndent, 0);
    pageMargins->addWidget(m_pages);
    // The order of the kinds is the order of the first three tabs; the macro page, added after
    // them, gets index 3.
    for (const auto kind :
         {FunctionPalette::Kind::System, FunctionPalette::Kind::Keyboard, FunctionPalette::Kind::Instruction}) {
        auto *palette = new FunctionPalette(kind, context, language, m_pages);
        m_palettes.append(palette);
        m_pages->addWidget(palette);
    }

    m_macroPage = new MacroListPanel(context, language, m_pages);
    m_pages->addWidget(m_macroPage);
    box->addWidget(pageBox, 1);

    setCurrentTab(0);
    connect(language, &LanguageService::languageChanged, this, &FunctionPanel::retranslate);
    retranslate();
    // The window found here may be only a provisional one, while the page is still being put
    // together; event() looks again later.
    followWindow();
}

void FunctionPanel::setCurrentTab(int index) {
    if (index < 0 || index >= m_tabs.size())
        return;
    // Every tab is set, not just the old and the new one, so the strip agrees with the page
    // whatever the click itself did to a tab's state.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(i == index);
    m_current = index;
    m_pages->setCurrentIndex(index);
}

void FunctionPanel::retranslate() {
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setText(m_language->t(QString::fromLatin1(kTabKeys[i])));
        m_tabs[i]->updateGeometry();
    }
    // Only after the loop, as the padding depends on the widths of all four new titles together.
    fitTabs();
}

QSize FunctionPanel::sizeHint() const {
    // A panel that is its own window must not derive its height from itself; it falls back on the
    // layout's hint. In a window 900 high the hint is 720.
    const int windowHeight = m_window && m_window != this ? m_window->height() : 0;
    return {kPanelWidth, windowHeight > 0 ? windowHeight - kWindowMargin : QWidget::sizeHint().height()};
}

// The panel's height follows the window's (the window's height less what the page around it
// takes), without ever holding the window open: on a small window it shrinks and its palettes
// scroll.
bool FunctionPanel::event(QEvent *event) {
    // Show is needed as well as ParentChange: when a widget further up is moved into another
    // window, the panel's own parent stays the same.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followWindow();
    return QWidget::event(event);
}

bool FunctionPanel::eventFilter(QObject *watched, QEvent *event) {
    // Only looks on: the event is passed over to the base class, and the window still handles its
    // own resize.
    if (watched == m_window && event->type() == QEvent::Resize)
        fitToWindow();
    return QWidget::eventFilter(watched, event);
}

void FunctionPanel::followWindow() {
    QWidget *top = window();
    if (top == m_window)
        return;
    // The former window is let go before the new one is stored, so the panel watches one window at
    // a time.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top;
    if (m_window && m_window != this)
        m_window->installEventFilter(this);
    fitToWindow();
}

void FunctionPanel::fitToWindow() {
    // Without a window around it the panel has no cap. Taking its own height here would make it
    // 180 lower with each pass.
    if (!m_window || m_window == this) {
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // A maximum, not a fixed height, so the layout may still make the panel smaller. A window
    // lower than 180 gives 0 instead of a negative height.
    setMaximumHeight(qMax(0, m_window->height() - kWindowMargin));
    updateGeometry();
}

// Longer titles (Russian, French) take the tabs' side padding before they could overflow the
// panel's width.
void FunctionPanel::fitTabs() {
    int texts = 0;
    // The cast holds because the constructor puts nothing but PanelTab objects into m_tabs.
    for (QAbstractButton *tab : m_tabs)
        texts += static_cast<PanelTab *>(tab)->textWidth();
    const int room = kPanelWidth - kTabStripIndent - texts;
    // Four tabs have eight sides to pad. Titles of 312 pixels in all leave 360 - 16 - 312 = 32, so
    // 4 a side; at 280 or less the full 8 fits. From 328 on it stays at 2, also where the room is
    // negative, so that neighbouring titles keep a gap.
    const int padding = std::clamp(room / int(2 * m_tabs.size()), 2, kTabPadding);
    for (QAbstractButton *tab : m_tabs)
        static_cast<PanelTab *>(tab)->setPadding(padding);
}

void FunctionPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::card);
    p.drawRoundedRect(QRectF(rect()), kPanelRadius, kPanelRadius);
}

} // namespace kv20
