/*
 * Stacks a title, a wrapping description and a control in one vertical column. The constructor
 * lays down both labels and the fixed gaps, and setControl() appends beneath them. The labels are
 * the sole store of the texts, which title() and description() read back.
 */
#include "ui/detail/SettingsCard.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kv20 {

SettingsCard::SettingsCard(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("settingsCard"));
    setProperty("role", QStringLiteral("settingsCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsCardTitle"));
    m_title->setWordWrap(true);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("settingsCardDescription"));
    m_description->setWordWrap(true);
    m_column->addWidget(m_title);
    m_column->addSpacing(4);
    m_column->addWidget(m_description);
    m_column->addSpacing(32);
}

void SettingsCard::setTitle(const QString &title) {
    m_title->setText(title);
}

void SettingsCard::setDescription(const QString &description) {
    m_description->setText(description);
}

QString SettingsCard::title() const {
    return m_title->text();
}

QString SettingsCard::description() const {
    return m_description->text();
}

// Appends and replaces nothing: a second call would place another control below the first one and
// its stretch.
void SettingsCard::setControl(QWidget *control) {
    control->setParent(this);
    m_column->addWidget(control);
    // A card stretched to its neighbour's height keeps its content at the top.
    m_column->addStretch(1);
}

} // namespace kv20
