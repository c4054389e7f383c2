#pragma once

#include "ui/common/ConfirmDialog.h"

namespace kv20 {

class LanguageService;

// The question before every button goes back to its factory function: the shared question with a
// red warning mark over it and a close button that does what Cancel does. Reset accepts; Cancel,
// the close button and Esc reject. Its texts follow the UI language while it is open.
class ResetKeysDialog : public ConfirmDialog {
    Q_OBJECT
public:
    explicit ResetKeysDialog(LanguageService *language, QWidget *parent = nullptr);

    QPushButton *resetButton() const { return actionButton(); }
    QString question() const { return body(); }

private:
    void retranslate();

    LanguageService *m_language;
};

} // namespace kv20
