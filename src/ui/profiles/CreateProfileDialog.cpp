/*
 * Builds a modal dialog around one name field and lets a function given by the caller decide which
 * names pass. Each change of the text runs that function, and showError() spreads its answer over
 * the message, the counter and the styling. The answer is kept in m_error, which accept() reads to
 * decide whether the dialog may close. After an accepted dialog the caller fetches the text with
 * name().
 */
#include "ui/profiles/CreateProfileDialog.h"

#include "i18n/LanguageService.h"
#include "profiles/ProfileNames.h"
#include "ui/common/DialogFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kv20 {

// The language service is used at once and must not be null, and check must hold a function, since
// it is called on the first change of the text. The texts set here are read once, so an open
// dialog does not follow a change of language.
CreateProfileDialog::CreateProfileDialog(LanguageService *language, Check check, QWidget *parent)
    : QDialog(parent), m_check(std::move(check)) {
    setObjectName(QStringLiteral("createProfileDialog"));
    setModal(true);
    setMinimumSize(500, 260);
    setWindowTitle(language->t(QStringLiteral("createConfigName")));
    setProperty("role", QStringLiteral("createProfile"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 20);
    column->setSpacing(12);

    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(language->t(QStringLiteral("createConfigName")), header);
    title->setProperty("role", QStringLiteral("dialogTitle"));
    headerRow->addWidget(title, 1);
    auto *close = new QPushButton(QStringLiteral("×"), header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(language->t(QStringLiteral("cancel")));
    close->setFixedSize(32, 32);
    // Push buttons in a dialog react to Enter by default, so without this Enter in the name field
    // could press the close button and cancel.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    column->addWidget(header);

    auto *tip = new QLabel(language->t(QStringLiteral("createConfigTip")), this);
    tip->setWordWrap(true);
    tip->setProperty("role", QStringLiteral("note"));
    column->addWidget(tip);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("profileName"));
    m_field->setFixedHeight(40);
    m_field->setMaxLength(ProfileNames::kMaxLength);
    m_field->setPlaceholderText(language->t(QStringLiteral("enterConfigName")));
    m_field->setAccessibleName(language->t(QStringLiteral("enterConfigName")));
    // A child of the field, so it is drawn on top of it and moves along with it. Clicks pass
    // through to the field.
    m_counter = new QLabel(m_field);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setProperty("role", QStringLiteral("fieldCounter"));
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_field);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setProperty("role", QStringLiteral("fieldError"));
    column->addWidget(m_errorLabel);
    column->addStretch(1);

    const DialogFooter footer = DialogFooter::create(this, language, 120);
    m_ok = footer.ok;
    column->addLayout(footer.layout);

    // textChanged also reports text set by code, not only typing, so a name put in through field()
    // is checked as well.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) { showError(m_check(text)); });
    // Fills in the counter and hides the message. The empty name is not checked yet, so the dialog
    // does not open with an error.
    showError(QString());
    m_field->setFocus();
}

QString CreateProfileDialog::name() const {
    return m_field->text();
}

// Checks again because a name that was never changed has not been checked. showError() has to run
// first, as it sets the m_error tested below.
void CreateProfileDialog::accept() {
    showError(m_check(m_field->text()));
    if (m_error.isEmpty())
        QDialog::accept();
}

void CreateProfileDialog::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    // The field's width follows the dialog's, and the counter is placed by hand at its right end.
    placeCounter();
}

void CreateProfileDialog::showError(const QString &error) {
    m_error = error;
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
    // Both numbers count UTF-16 units, as the field's maximum length does, so one emoji can count
    // as two.
    m_counter->setText(QStringLiteral("%1/%2").arg(m_field->text().size()).arg(ProfileNames::kMaxLength));
    for (QWidget *marked : {static_cast<QWidget *>(m_counter), static_cast<QWidget *>(m_field)}) {
        marked->setProperty("error", !error.isEmpty());
        // Qt does not apply a style sheet anew when a property changes; unpolishing and polishing
        // makes rules that depend on "error" take effect.
        marked->style()->unpolish(marked);
        marked->style()->polish(marked);
    }
    // Comes last, because the new text and style can change the counter's width, for example from
    // 9 to 10 characters.
    placeCounter();
}

// With a field 452 px wide and a counter of 40, the counter starts at 452 - 40 - 10 = 402. The
// text margin of 40 + 10 = 50 keeps a long name from running under it.
void CreateProfileDialog::placeCounter() {
    m_counter->adjustSize();
    const int right = 10;
    m_counter->move(m_field->width() - m_counter->width() - right, (m_field->height() - m_counter->height()) / 2);
    m_field->setTextMargins(0, 0, m_counter->width() + right, 0);
}

} // namespace kv20
