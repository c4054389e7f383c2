/*
 * Keeps a name label and a rename field as two pages of one stacked layout and switches between
 * them. The current page is the only record of whether a rename is running, and the confirm,
 * cancel and lock paths all consult it. The stored name changes through setName() alone, so typing
 * touches just the field until confirm() copies its text over. Confirming is also the one path
 * that emits renamed().
 */
#include "ui/macros/MacroNameField.h"

#include "i18n/LanguageService.h"
#include "protocol/MouseRules.h"
#include "ui/common/Theme.h"
#include "ui/macros/MacroIcons.h"
#include "ui/macros/MacroRecorder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QToolButton>

namespace kv20 {

namespace {

// Qt picks the Active pixmap for an auto-raised tool button under the pointer, so the hover colour
// needs no event code here.
QToolButton *iconButton(QWidget *parent, const QString &icon, int size) {
    auto *button = new QToolButton(parent);
    QIcon states;
    states.addPixmap(MacroIcons::pixmap(icon, QSize(size, size), Qt::white, 2.0), QIcon::Normal);
    states.addPixmap(MacroIcons::pixmap(icon, QSize(size, size), theme::fieldFocus, 2.0), QIcon::Active);
    button->setIcon(states);
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("macroIcon"));
    return button;
}

} // namespace

MacroNameField::MacroNameField(LanguageService *language, QWidget *parent) : QWidget(parent), m_language(language) {
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto *showing = new QWidget(this);
    auto *row = new QHBoxLayout(showing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_nameLabel = new QLabel(showing);
    m_nameLabel->setObjectName(QStringLiteral("macroNameLabel"));
    m_nameLabel->setProperty("role", QStringLiteral("macroName"));
    m_counter = new QLabel(showing);
    m_counter->setProperty("role", QStringLiteral("macroNameCounter"));
    m_pencil = iconButton(showing, QStringLiteral("pencil"), 20);
    connect(m_pencil, &QToolButton::clicked, this, &MacroNameField::startRenaming);
    row->addWidget(m_nameLabel);
    row->addSpacing(16);
    row->addWidget(m_counter);
    row->addSpacing(8);
    row->addWidget(m_pencil);
    row->addStretch();
    // Added first, so this is page 0; isRenaming() tests for index 1, which makes the order of the
    // two addWidget calls matter.
    m_stack->addWidget(showing);

    auto *renaming = new QWidget(this);
    auto *edit = new QHBoxLayout(renaming);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setSpacing(8);
    m_field = new QLineEdit(renaming);
    m_field->setObjectName(QStringLiteral("macroRenameField"));
    m_field->setFrame(false);
    m_field->setMaxLength(MouseRules::kMaxMacroNameLength);
    m_field->setPlaceholderText(QStringLiteral("为宏命名"));
    m_field->setMinimumWidth(220);
    m_field->setProperty("role", QStringLiteral("macroNameField"));
    // The field gets key presses before this widget does, so Esc has to be caught by a filter.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &MacroNameField::updateCounters);
    connect(m_field, &QLineEdit::returnPressed, this, &MacroNameField::confirm);
    m_fieldCounter = new QLabel(renaming);
    m_fieldCounter->setProperty("role", QStringLiteral("macroFieldCounter"));
    m_cancel = iconButton(renaming, QStringLiteral("cross"), 24);
    m_confirm = iconButton(renaming, QStringLiteral("check"), 24);
    connect(m_cancel, &QToolButton::clicked, this, &MacroNameField::cancel);
    connect(m_confirm, &QToolButton::clicked, this, &MacroNameField::confirm);
    edit->addWidget(m_field);
    edit->addWidget(m_fieldCounter);
    edit->addWidget(m_cancel);
    edit->addWidget(m_confirm);
    edit->addStretch();
    m_stack->addWidget(renaming);

    // Called directly because languageChanged only reports later switches.
    retranslate();
    updateCounters();
    if (m_language)
        connect(m_language, &LanguageService::languageChanged, this, &MacroNameField::retranslate);
}

void MacroNameField::retranslate() {
    if (!m_language)
        return;
    const QString rename = m_language->t(QStringLiteral("rename"));
    m_pencil->setAccessibleName(rename);
    m_pencil->setToolTip(rename);
    m_cancel->setAccessibleName(m_language->t(QStringLiteral("cancel")));
    m_cancel->setToolTip(m_cancel->accessibleName());
    m_confirm->setAccessibleName(m_language->t(QStringLiteral("ok")));
    m_confirm->setToolTip(m_confirm->accessibleName());
    m_field->setAccessibleName(rename);
}

// Does not emit renamed(), so a caller can load a name without it looking like a user's edit. Text
// being typed in the field is left alone.
void MacroNameField::setName(const QString &name) {
    m_name = name;
    m_nameLabel->setText(name);
    updateCounters();
}

bool MacroNameField::isRenaming() const {
    return m_stack->currentIndex() == 1;
}

void MacroNameField::setLocked(bool locked) {
    m_locked = locked;
    // Locking drops the typed text instead of keeping it. The flag is needed besides the hidden
    // pencil because startRenaming() is public.
    if (locked && isRenaming())
        cancel();
    m_pencil->setVisible(!locked);
}

void MacroNameField::startRenaming() {
    if (m_locked)
        return;
    // The field may still hold the text of a cancelled rename, so it is refilled each time.
    m_field->setText(m_name);
    // The page must be showing before the focus call, since a hidden widget cannot take the focus.
    m_stack->setCurrentIndex(1);
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

void MacroNameField::confirm() {
    if (!isRenaming())
        return;
    const QString typed = m_field->text();
    // Only a truly empty text gets the fallback; a name of three spaces is kept as typed.
    setName(typed.isEmpty() ? QStringLiteral("未命名") : typed);
    m_stack->setCurrentIndex(0);
    // The field that had the focus is now hidden, so the focus goes to the pencil and keyboard
    // users keep their place.
    m_pencil->setFocus(Qt::OtherFocusReason);
    // Sent last, so a slot finds the new name stored and isRenaming() false. It is sent even when
    // the name did not change.
    emit renamed(m_name);
}

void MacroNameField::cancel() {
    if (!isRenaming())
        return;
    m_stack->setCurrentIndex(0);
    m_pencil->setFocus(Qt::OtherFocusReason);
}

// Sizes are UTF-16 units, the same measure the field's maximum length uses: "宏" counts as 1, an
// emoji outside the basic plane as 2.
void MacroNameField::updateCounters() {
    m_counter->setText(QStringLiteral("%1/%2").arg(m_name.size()).arg(MouseRules::kMaxMacroNameLength));
    m_fieldCounter->setText(QStringLiteral("%1/%2").arg(m_field->text().size()).arg(MouseRules::kMaxMacroNameLength));
}

bool MacroNameField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancel();
        // Consumed here, because a line edit passes Esc on to its parents, where a surrounding
        // dialog would close.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kv20
