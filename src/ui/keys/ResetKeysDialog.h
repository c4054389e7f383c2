#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv20 {

class LanguageService;

// The question before every button goes back to its factory function: a header with the title
// and a close button, a red warning mark over the question, Reset and Cancel. Reset accepts;
// Cancel, the close button and Esc reject.
class ResetKeysDialog : public QDialog {
    Q_OBJECT
public:
    explicit ResetKeysDialog(LanguageService *language, QWidget *parent = nullptr);

    QPushButton *resetButton() const { return m_reset; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *closeButton() const { return m_close; }
    QString question() const;

private:
    void retranslate();

    LanguageService *m_language;
    QLabel *m_title;
    QLabel *m_question;
    QPushButton *m_close;
    QPushButton *m_reset;
    QPushButton *m_cancel;
};

} // namespace kv20
