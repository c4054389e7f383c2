/*
 * Builds a row of tab buttons from one static table and tracks which is selected. A button's place
 * in the table is its index, which a click passes to setCurrentIndex(); that updates the checks
 * and the stored index, then announces the index with the tab's id. The buttons paint themselves
 * and size themselves from their translated labels.
 */
#include "ui/detail/TabBar.h"

#include "i18n/LanguageService.h"
#include "ui/common/PageTabButton.h"
#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kv20 {

namespace {
class TabButton : public PageTabButton {
public:
    TabButton(const QString &icon, QWidget *parent) : PageTabButton(parent), m_icon(icon) {
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Icon and label with 16 px on either side; on a short row the label alone with 8 px.
    QSize sizeHint() const override { return {textWidth() + kIcon + kIconGap + 2 * kPadding, 48}; }
    QSize minimumSizeHint() const override { return {textWidth() + 2 * kNarrowPadding, 48}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = isChecked() ? theme::accent : (underMouse() ? theme::tabHover : QColor(Qt::white));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(colour);
        // The icon is drawn whole or not at all. A 60 px label asks for 60 + 20 + 8 + 32 = 120 px;
        // from 119 down to the minimum of 76 only the centred label is drawn.
        if (width() >= sizeHint().width()) {
            p.drawPixmap(kPadding, (height() - kIcon) / 2,
                         theme::svgPixmap(m_icon, kIcon, colour, devicePixelRatioF()));
            p.drawText(QRect(kPadding + kIcon + kIconGap, 0, width() - kPadding - kIcon - kIconGap, height()),
                       Qt::AlignVCenter | Qt::AlignLeft, text());
        } else {
            p.drawText(rect(), Qt::AlignCenter, text());
        }
        if (isChecked())
            p.fillRect(QRect(0, height() - 2, width(), 2), theme::accent);
        if (hasFocus()) {
            // The half-pixel insets centre the 1 px pen on whole pixels.
            p.setPen(QPen(colour, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 4.5, -2.5, -4.5), 4, 4);
        }
    }

private:
    static constexpr int kIcon = 20;
    static constexpr int kIconGap = 8;
    static constexpr int kPadding = 16;
    static constexpr int kNarrowPadding = 8;
    // Measures in bold because paintEvent() draws in bold; the widget's own font could give hints
    // too narrow for the label.
    int textWidth() const {
        QFont f = font();
        f.setBold(true);
        return QFontMetrics(f).horizontalAdvance(text());
    }
    QString m_icon;
};

} // namespace

const QList<TabBar::Tab> &TabBar::tabs() {
    static const QList<Tab> list{
        {QStringLiteral("mousekey"), QStringLiteral("keySetting"), QStringLiteral(":/assets/svgs/tab_keys.svg")},
        {QStringLiteral("mousedpi"), QStringLiteral("dpiSetting"), QStringLiteral(":/assets/svgs/tab_dpi.svg")},
        {QStringLiteral("mouseconfig"), QStringLiteral("performanceSetting"),
         QStringLiteral(":/assets/svgs/tab_performance.svg")},
        {QStringLiteral("mousesetting"), QStringLiteral("otherSetting"),
         QStringLiteral(":/assets/svgs/tab_settings.svg")},
    };
    return list;
}

TabBar::TabBar(LanguageService *language, QWidget *parent) : QWidget(parent), m_language(language) {
    setObjectName(QStringLiteral("tabBar"));
    setFixedHeight(48);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < tabs().size(); ++i) {
        auto *button = new TabButton(tabs()[i].icon, this);
        button->setObjectName(tabs()[i].id);
        connect(button, &QAbstractButton::clicked, this, [this, i] { setCurrentIndex(i); });
        m_buttons.append(button);
        row->addWidget(button);
    }
    row->addStretch();
    // Checked directly, matching the initial m_current of 0, so construction emits no
    // currentChanged.
    m_buttons.first()->setChecked(true);
    connect(language, &LanguageService::languageChanged, this, &TabBar::retranslate);
    retranslate();
}

// An index out of range is ignored, but the current index is not: choosing it again still emits
// currentChanged. Every button's check is set anew, so one stays checked whatever the click did to
// its own state.
void TabBar::setCurrentIndex(int index) {
    if (index < 0 || index >= m_buttons.size())
        return;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(i == index);
    // Stored before the signal, so a slot that calls currentIndex() already gets the new tab.
    m_current = index;
    emit currentChanged(index, tabs()[index].id);
}

void TabBar::retranslate() {
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setText(m_language->t(tabs()[i].labelKey));
        m_buttons[i]->updateGeometry();
    }
}

} // namespace kv20
