#include "ui/profiles/ProfileNameButton.h"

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
    elide();
}

QSize ProfileNameButton::minimumSizeHint() const {
    return {0, QPushButton::minimumSizeHint().height()};
}

QSize ProfileNameButton::sizeHint() const {
    return {0, QPushButton::sizeHint().height()};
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
    elide();
}

void ProfileNameButton::changeEvent(QEvent *event) {
    QPushButton::changeEvent(event);
    // The active row's name is bold: the room for the name changes with the font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ProfileNameButton::elide() {
    const QFontMetrics metrics = fontMetrics();
    const QString suffix = m_loading ? QStringLiteral(" ") + m_loadingText : QString();
    const int room = std::max(0, contentsRect().width() - metrics.horizontalAdvance(suffix) - 4);
    setText(metrics.elidedText(m_name, Qt::ElideRight, room) + suffix);
    setToolTip(metrics.horizontalAdvance(m_name) > room ? m_name : QString());
}

} // namespace kv20
