/*
 * Lets the user pick one HID device and hands it to an awaiting coroutine. Rows and device
 * pointers are filled together, and the state of the buttons and hint is derived from the current
 * row, so a row change, a relisting, a language change or a failed grant all end in the same
 * update. For a device that cannot be opened, a helper can be run through pkexec; its success
 * rebuilds the list, its failure only changes the hint. The coroutine owns the dialog's end: it
 * reads the selection first and deletes afterwards.
 */
#include "ui/home/DeviceChooserDialog.h"

#include "common/Completion.h"
#include "device/HidRegistry.h"
#include "i18n/LanguageService.h"
#include "ui/common/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kv20 {

namespace {
// One slot for the whole process, created on first use; an empty function means that the dialog is
// shown.
std::function<Result<QList<PlatformHidDevice *>>()> &nextAnswer() {
    static std::function<Result<QList<PlatformHidDevice *>>()> answer;
    return answer;
}
} // namespace

void DeviceChooserDialog::setNextAnswer(std::function<Result<QList<PlatformHidDevice *>>()> answer) {
    nextAnswer() = std::move(answer);
}

// The widgets must all exist before retranslate() and reload() run, since both end in
// updateButtons(), which touches the list, the hint and two buttons.
DeviceChooserDialog::DeviceChooserDialog(LanguageService *language, QWidget *parent)
    : QDialog(parent), m_language(language) {
    setObjectName(QStringLiteral("deviceChooser"));
    setModal(true);
    setMinimumSize(560, 360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("chooserTitle"));
    m_title->setProperty("role", QStringLiteral("chooserTitle"));
    column->addWidget(m_title);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("chooserList"));
    column->addWidget(m_list, 1);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("chooserHint"));
    m_hint->setWordWrap(true);
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selectable for copying the command, but no Tab stop, and out of the way while it says nothing.
    m_hint->setFocusPolicy(Qt::NoFocus);
    m_hint->hide();
    m_hint->setProperty("role", QStringLiteral("chooserHint"));
    column->addWidget(m_hint);
    auto *buttons = new QHBoxLayout;
    m_install = new QPushButton(this);
    m_install->setObjectName(QStringLiteral("outline"));
    m_install->setProperty("role", QStringLiteral("grant"));
    m_install->setMinimumHeight(40);
    buttons->addWidget(m_install);
    buttons->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("outline"));
    m_cancel->setProperty("role", QStringLiteral("cancel"));
    m_cancel->setMinimumSize(100, 40);
    m_choose = new QPushButton(this);
    m_choose->setObjectName(QStringLiteral("primary"));
    m_choose->setProperty("role", QStringLiteral("connect"));
    m_choose->setMinimumSize(100, 40);
    m_choose->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_choose);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::currentRowChanged, this, &DeviceChooserDialog::updateButtons);
    // A double click bypasses the button, so its enabled state is checked here: a row without
    // access, or the "none" row, must not accept the dialog.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_choose->isEnabled())
            accept();
    });
    connect(m_install, &QPushButton::clicked, this, &DeviceChooserDialog::grantAccess);
    connect(m_language, &LanguageService::languageChanged, this, &DeviceChooserDialog::retranslate);
    retranslate();
    reload();
}

QString DeviceChooserDialog::rowText(const PlatformHidDevice &device) const {
    const auto &info = device.info();
    QString text = normalizeProductName(info.productName).value_or(m_language->t(QStringLiteral("chooserUnnamed")));
    // The ids are padded to four hex digits: 0x5c shows as 005c, and a missing id as 0000. The
    // path goes in last, so a percent sign with a digit in it is not taken for a later
    // placeholder.
    text += QStringLiteral("\n%1:%2    %3")
                .arg(info.vendorId.value_or(0), 4, 16, QLatin1Char('0'))
                .arg(info.productId.value_or(0), 4, 16, QLatin1Char('0'))
                .arg(info.path);
    if (!info.canOpen)
        text += QLatin1Char('\n') +
                m_language->t(QStringLiteral("chooserNoAccess"), {{QStringLiteral("reason"), info.accessError}});
    return text;
}

// Keeps row n of the list and entry n of m_devices the same device. The row is selected only after
// the loop, when the pointers that updateButtons() looks up are in place.
void DeviceChooserDialog::reload() {
    m_list->clear();
    m_devices.clear();
    for (PlatformHidDevice *device : HidRegistry::instance().visibleDevices()) {
        auto *item = new QListWidgetItem(rowText(*device), m_list);
        if (!device->info().canOpen)
            item->setForeground(theme::needsAccess);
        m_devices.append(device);
    }
    // This row has no entry in m_devices, so selecting it yields no device and Connect stays
    // disabled.
    if (m_list->count() == 0)
        new QListWidgetItem(m_language->t(QStringLiteral("chooserNone")), m_list);
    else
        m_list->setCurrentRow(0);
    updateButtons();
}

void DeviceChooserDialog::retranslate() {
    setWindowTitle(m_language->t(QStringLiteral("addDevice")));
    m_title->setText(m_language->t(QStringLiteral("chooserTitle")));
    m_list->setAccessibleName(m_title->text());
    m_install->setText(m_language->t(QStringLiteral("chooserGrant")));
    m_install->setToolTip(m_language->t(QStringLiteral("chooserGrantTip")));
    m_cancel->setText(m_language->t(QStringLiteral("cancel")));
    m_choose->setText(m_language->t(QStringLiteral("chooserConnect")));
    if (m_devices.isEmpty() && m_list->count() == 1)
        m_list->item(0)->setText(m_language->t(QStringLiteral("chooserNone")));
    // Rows are rewritten in place, which keeps the selection. A device that is gone has a null
    // pointer here, and its row keeps the old text.
    for (int row = 0; row < m_devices.size() && row < m_list->count(); ++row)
        if (m_devices[row])
            m_list->item(row)->setText(rowText(*m_devices[row]));
    updateButtons();
}

PlatformHidDevice *DeviceChooserDialog::currentDevice() const {
    const int row = m_list->currentRow();
    // Null in three cases: no row is selected, the row is the "none" text, or the device object
    // has been destroyed since the listing.
    return row >= 0 && row < m_devices.size() ? m_devices[row].data() : nullptr;
}

void DeviceChooserDialog::updateButtons() {
    PlatformHidDevice *device = currentDevice();
    m_choose->setEnabled(device && device->info().canOpen);
    // With no device both this and the Connect state are false, so the hint disappears too. Where
    // the grant button cannot be offered, the hint still gives the command to run by hand.
    const bool denied = device && !device->info().canOpen;
    // The helper runs as root: only the copy the package installed, never one from a build tree.
    const bool canGrant =
        !HidRegistry::accessHelper().isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty();
    m_install->setVisible(denied && canGrant);
    m_hint->setVisible(denied);
    if (!denied) {
        m_hint->clear();
        return;
    }
    const QString lead =
        m_language->t(m_grantFailed ? QStringLiteral("chooserGrantFailed") : QStringLiteral("chooserAccessHint"));
    m_hint->setText(lead + QLatin1Char('\n') + HidRegistry::accessCommand());
}

void DeviceChooserDialog::grantAccess() {
    const QString helper = HidRegistry::accessHelper();
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    // A non-null m_grant means a helper is already running; a second one is not started beside it.
    if (m_grant || helper.isEmpty() || pkexec.isEmpty())
        return;
    // The helper takes no arguments: what it installs is compiled into it. While the password
    // prompt is up the window keeps painting; the process goes with the dialog.
    m_grant = new QProcess(this);
    connect(m_grant, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        grantFinished(status == QProcess::NormalExit && code == 0);
    });
    // A process that fails to start never emits finished(), so that case is reported here. Other
    // errors are left out: a crash, for one, also emits finished() and would be handled twice.
    connect(m_grant, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            grantFinished(false);
    });
    // updateButtons() changes only this button's visibility, so moving to another row does not
    // enable it again while the helper runs.
    m_install->setEnabled(false);
    m_grant->start(pkexec, {helper});
}

// Runs inside a signal of the process itself, hence deleteLater() instead of a direct delete.
// Clearing m_grant allows another attempt, and m_grantFailed is set before the update because
// updateButtons() picks the hint's first line by it.
void DeviceChooserDialog::grantFinished(bool granted) {
    if (m_grant) {
        m_grant->deleteLater();
        m_grant = nullptr;
    }
    m_install->setEnabled(true);
    m_grantFailed = !granted;
    if (granted)
        reload(); // the helper waits for udev, so the listing already sees the new access
    else
        updateButtons();
}

QCoro::Task<Result<QList<PlatformHidDevice *>>> DeviceChooserDialog::choose(QWidget *parent,
                                                                            LanguageService *language) {
    // The exchange empties the slot, so one set answer serves one call and the next call shows the
    // dialog.
    if (auto answer = std::exchange(nextAnswer(), nullptr))
        co_return answer();
    // The dialog is deleted here, once its answer is read, and never by closing it: a dialog that
    // deleted itself on close would drop the delivery of the very signal this task waits for.
    // The wait ends also when the dialog goes with its parent; both are delivered through the
    // application object, which outlives the dialog.
    QPointer<DeviceChooserDialog> dialog = new DeviceChooserDialog(language, parent);
    Completion<int> closed;
    QObject *application = QCoreApplication::instance();
    connect(
        dialog.data(), &QDialog::finished, application, [closed](int result) { closed.resolve(result); },
        Qt::QueuedConnection);
    connect(
        dialog.data(), &QObject::destroyed, application, [closed] { closed.resolve(QDialog::Rejected); },
        Qt::QueuedConnection);
    dialog->open();
    const int result = co_await closed;
    // The dialog may already be gone with its parent, so it is tested before its selection is
    // read.
    PlatformHidDevice *chosen = dialog && result == QDialog::Accepted ? dialog->currentDevice() : nullptr;
    if (dialog)
        dialog->deleteLater();
    // Access is checked again because the device may have changed or vanished since the button was
    // enabled. Each of these ends, like a plain cancel, gives the caller the same cancelled
    // failure.
    if (!chosen || !chosen->info().canOpen)
        co_return Failure::cancelled(QStringLiteral("the user cancelled"));
    co_return QList<PlatformHidDevice *>{chosen};
}

} // namespace kv20
