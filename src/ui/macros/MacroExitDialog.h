#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

namespace kv20 {

class LanguageService;

// The question on leaving the macro editor unsaved: save and exit, exit without saving, or stay.
// Its close button stays as Cancel does.
class MacroExitDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { SaveAndExit, ExitDirectly, Stay };

    MacroExitDialog(LanguageService *language, bool large, QWidget *parent = nullptr);

    QPushButton *saveExitButton() const { return m_saveExit; }
    QPushButton *directExitButton() const { return m_directExit; }
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *closeButton() const { return m_close; }

signals:
    void chosen(Choice choice);

private:
    void choose(Choice choice);

    QLabel *m_title;
    QLabel *m_text;
    QToolButton *m_close;
    QPushButton *m_saveExit;
    QPushButton *m_directExit;
    QPushButton *m_cancel;
    bool m_chosen = false;
};

} // namespace kv20
