#pragma once

#include <QHBoxLayout>
#include <QPushButton>

namespace kv20 {

class LanguageService;

// The foot of a dialog that asks for a confirmation: a filled OK ("ok") and an outlined Cancel
// ("cancel"), centred 12 px apart, 40 px high and at least `minWidth` wide, growing with longer
// texts. OK is the default button; OK accepts and Cancel rejects the dialog.
struct DialogFooter {
    QHBoxLayout *layout;
    QPushButton *ok;
    QPushButton *cancel;

    static DialogFooter create(QDialog *dialog, LanguageService *language, int minWidth);
};

} // namespace kv20
