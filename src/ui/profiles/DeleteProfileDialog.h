#pragma once

#include "ui/common/ConfirmDialog.h"

namespace kv20 {

class LanguageService;

// Asks whether a profile should be deleted, naming it in bold as the profile list shows it.
// Delete accepts at once; the deletion is undone from its toast.
class DeleteProfileDialog : public ConfirmDialog {
    Q_OBJECT
public:
    DeleteProfileDialog(LanguageService *language, const QString &shownName, QWidget *parent = nullptr);

    QLabel *question() const { return bodyLabel(); }
    QPushButton *deleteButton() const { return actionButton(); }
};

} // namespace kv20
