#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv20 {

// A question before an action that cannot be undone: a title, a body, an outlined Cancel and a red
// action button, all centred. Cancel and Esc close it; the action button only announces itself, so
// that the dialog stays open when the action fails and closes once it is done (accept()).
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfirmDialog(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &body, const QString &cancel, const QString &action);
    QString title() const;
    QString body() const;
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *actionButton() const { return m_action; }

signals:
    void actionRequested();

private:
    QLabel *m_title;
    QLabel *m_body;
    QPushButton *m_cancel;
    QPushButton *m_action;
};

} // namespace kv20
