#pragma once

#include "common/Result.h"
#include "device/HidRegistry.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>

class QListWidget;
class QLabel;
class QProcess;
class QPushButton;

namespace kv20 {

class LanguageService;

// The add-device chooser: every HID device with the mouse's vendor interface, including those this
// user cannot open yet, each with the reason and the way to grant access. Choosing one that can be
// opened grants it. Its texts follow the UI language.
class DeviceChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeviceChooserDialog(LanguageService *language, QWidget *parent = nullptr);

    // Shows the dialog and yields the chosen devices, or a failure when the user cancelled. The
    // dialog is gone when the task completes, however it was closed.
    static QCoro::Task<Result<QList<PlatformHidDevice *>>> choose(QWidget *parent, LanguageService *language);
    // Test seam: when set, choose() answers with this instead of showing the dialog.
    static void setNextAnswer(std::function<Result<QList<PlatformHidDevice *>>()> answer);

    void reload();
    QListWidget *list() const { return m_list; }
    // The device of the selected row, if it is still plugged in.
    PlatformHidDevice *currentDevice() const;

private:
    QString rowText(const PlatformHidDevice &device) const;
    void retranslate();
    void updateButtons();
    void grantAccess();
    void grantFinished(bool granted);

    LanguageService *m_language;
    QLabel *m_title;
    QListWidget *m_list;
    QLabel *m_hint;
    QPushButton *m_install;
    QPushButton *m_cancel;
    QPushButton *m_choose;
    QList<QPointer<PlatformHidDevice>> m_devices;
    QProcess *m_grant = nullptr;
    bool m_grantFailed = false;
};

} // namespace kv20
