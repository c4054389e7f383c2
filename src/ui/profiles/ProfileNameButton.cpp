#include "ui/profiles/ProfileNameButton.h"

#include "ui/common/TextWrap.h"

#include <QKeyEvent>

namespace kv20 {

ProfileNameButton::ProfileNameButton(QWidget *parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("profileName"));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
}

void ProfileNameButton::setName(const QString &displayedName, bool loading, const QString &loadingText) {
    if (displayedName == m_name && loading == m_loading && loadingText == m_loadingText && !text().isEmpty())
        return;
    m_name = displayedName;
    m_loading = loading;
    m_loadingText = loadingText;
    setAccessibleName(displayedName);
    setAccessibleDescription(loading ? loadingText : QString());
    wrap();
}

// As wide as the row gives, as high as the wrapped name needs.
QSize ProfileNameButton::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QSize ProfileNameButton::sizeHint() const {
    return {0, std::max(QPushButton::sizeHint().height(), m_lines * fontMetrics().lineSpacing() + 8)};
}

void ProfileNameButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ProfileNameButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    wrap();
}

void ProfileNameButton::changeEvent(QEvent *event) {
    QPushButton::changeEvent(event);
    // The active row's name is bold: the room for the name changes with the font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        wrap();
}

void ProfileNameButton::wrap() {
    const QFontMetrics metrics = fontMetrics();
    const QString suffix = m_loading ? QStringLiteral(" ") + m_loadingText : QString();
    // The focus frame's 2 px on either side, and a little air.
    const int room = std::max(0, contentsRect().width() - 8);
    const QStringList lines = wrapLines(m_name + suffix, metrics, room);
    setText(lines.join(QLatin1Char('\n')));
    if (int(lines.size()) != m_lines) {
        m_lines = int(lines.size());
        updateGeometry();
    }
}

} // namespace kv20
