#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv20 {

class LanguageService;

// Asks whether a profile should be deleted, naming it as the profile list shows it.
class DeleteProfileDialog : public QDialog {
    Q_OBJECT
public:
    DeleteProfileDialog(LanguageService *language, const QString &shownName, QWidget *parent = nullptr);

    QLabel *question() const { return m_question; }
    QPushButton *deleteButton() const { return m_delete; }

private:
    QLabel *m_question;
    QPushButton *m_delete;
};

} // namespace kv20
