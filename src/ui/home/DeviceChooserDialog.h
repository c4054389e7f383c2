#pragma once

#include "common/Result.h"
#include "device/platform/PlatformHidDevice.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>

class QListWidget;
class QLabel;
class QPushButton;

namespace kv20 {

// The add-device chooser: every HID device with the mouse's vendor interface, including those this
// user cannot open yet, each with the reason and the command that grants access. Choosing one
// that can be opened grants it.
class DeviceChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeviceChooserDialog(QWidget *parent = nullptr);

    // Shows the dialog and yields the chosen devices, or a failure when the user cancelled.
    static QCoro::Task<Result<QList<PlatformHidDevice *>>> choose(QWidget *parent);
    // Test seam: when set, choose() answers with this instead of showing the dialog.
    static void setNextAnswer(std::function<Result<QList<PlatformHidDevice *>>()> answer);

    void reload();
    QListWidget *list() const { return m_list; }

private:
    void updateButtons();
    void installRule();

    QListWidget *m_list;
    QLabel *m_hint;
    QPushButton *m_choose;
    QPushButton *m_install;
    QList<QPointer<PlatformHidDevice>> m_devices;
};

} // namespace kv20
