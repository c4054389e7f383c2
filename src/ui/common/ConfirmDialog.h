#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv20 {

// Every yes/no question of the pages, before an action that cannot be undone or is undone only
// from its toast: a title, a body, an outlined Cancel and a red action button, all centred. Cancel
// and Esc close it; the action button only announces itself, so that the dialog stays open when
// the action fails and closes once it is done (accept()).
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfirmDialog(QWidget *parent = nullptr);

    // The body as plain text, or with Qt::RichText as HTML (a name set in bold); screen readers
    // get it as plain text either way. Set before setTexts.
    void setBodyFormat(Qt::TextFormat format);
    // A red round warning mark over the body, for a change that reaches every button at once.
    void addWarningMark();
    // A × in the top right corner that does what Cancel does, and is named as Cancel is.
    QPushButton *addCloseButton();
    QPushButton *closeButton() const { return m_close; }
    void setTexts(const QString &title, const QString &body, const QString &cancel, const QString &action);
    QString title() const;
    QString body() const;
    QLabel *bodyLabel() const { return m_body; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *actionButton() const { return m_action; }

signals:
    void actionRequested();

private:
    QLabel *m_title;
    QLabel *m_body;
    QPushButton *m_cancel;
    QPushButton *m_action;
    QPushButton *m_close = nullptr;
};

} // namespace kv20
