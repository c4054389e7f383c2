#include "ui/home/DeviceChooserDialog.h"

#include "device/HidRegistry.h"
#include "device/platform/UdevRule.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kv20 {

namespace {
std::function<Result<QList<PlatformHidDevice *>>()> &nextAnswer() {
    static std::function<Result<QList<PlatformHidDevice *>>()> answer;
    return answer;
}
} // namespace

void DeviceChooserDialog::setNextAnswer(std::function<Result<QList<PlatformHidDevice *>>()> answer) {
    nextAnswer() = std::move(answer);
}

DeviceChooserDialog::DeviceChooserDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("deviceChooser"));
    setWindowTitle(QStringLiteral("Add new device"));
    setModal(true);
    setMinimumSize(560, 360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Choose the mouse or receiver to use"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    column->addWidget(title);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("chooserList"));
    column->addWidget(m_list, 1);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("chooserHint"));
    m_hint->setWordWrap(true);
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hint->setStyleSheet(QStringLiteral("font-size: 13px; color: #CBD5E0;"));
    column->addWidget(m_hint);
    auto *buttons = new QHBoxLayout;
    m_install = new QPushButton(QStringLiteral("Grant access…"), this);
    m_install->setObjectName(QStringLiteral("outline"));
    m_install->setMinimumHeight(40);
    m_install->setToolTip(QStringLiteral("Installs the program's udev rule with administrator rights"));
    buttons->addWidget(m_install);
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("outline"));
    cancel->setMinimumSize(100, 40);
    m_choose = new QPushButton(QStringLiteral("Connect"), this);
    m_choose->setObjectName(QStringLiteral("primary"));
    m_choose->setMinimumSize(100, 40);
    m_choose->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_choose);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::currentRowChanged, this, &DeviceChooserDialog::updateButtons);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_choose->isEnabled())
            accept();
    });
    connect(m_install, &QPushButton::clicked, this, &DeviceChooserDialog::installRule);
    reload();
}

void DeviceChooserDialog::reload() {
    m_list->clear();
    m_devices.clear();
    auto &registry = HidRegistry::instance();
    if (PlatformHid *platform = registry.platform()) {
        for (PlatformHidDevice *device : platform->allDevices()) {
            if (!registry.passesFilter(device))
                continue;
            const auto &info = device->info();
            QString text = QStringLiteral("%1    %2:%3    %4")
                               .arg(normalizeProductName(info.productName).value_or(QStringLiteral("未知设备")))
                               .arg(info.vendorId.value_or(0), 4, 16, QLatin1Char('0'))
                               .arg(info.productId.value_or(0), 4, 16, QLatin1Char('0'))
                               .arg(info.path);
            if (!info.canOpen)
                text += QStringLiteral("\n    No access: ") + info.accessError;
            auto *item = new QListWidgetItem(text, m_list);
            if (!info.canOpen)
                item->setForeground(QColor("#F6AD55"));
            m_devices.append(device);
        }
    }
    if (m_list->count() == 0)
        new QListWidgetItem(QStringLiteral("No device with the mouse's interface is plugged in."), m_list);
    else
        m_list->setCurrentRow(0);
    updateButtons();
}

void DeviceChooserDialog::updateButtons() {
    const int row = m_list->currentRow();
    PlatformHidDevice *device = row >= 0 && row < m_devices.size() ? m_devices[row].data() : nullptr;
    m_choose->setEnabled(device && device->info().canOpen);
    const bool denied = device && !device->info().canOpen;
    m_install->setVisible(denied && !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty());
    m_hint->setText(denied ? QStringLiteral("This user may not open the device yet. Install the program's udev rule "
                                            "to grant access to the logged-in user:\n") +
                                 UdevRule::installCommand()
                           : QString());
}

void DeviceChooserDialog::installRule() {
    // A fixed command: nothing the user typed goes into it.
    QProcess process;
    process.start(QStringLiteral("pkexec"), UdevRule::installArguments());
    m_install->setEnabled(false);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        m_hint->setText(QStringLiteral("Access was not granted. Run this command in a terminal:\n") +
                        UdevRule::installCommand());
    } else {
        // udev applies the rule asynchronously; give it a moment before listing again.
        QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("--timeout=3")});
        reload();
    }
    m_install->setEnabled(true);
}

QCoro::Task<Result<QList<PlatformHidDevice *>>> DeviceChooserDialog::choose(QWidget *parent) {
    if (auto answer = std::exchange(nextAnswer(), nullptr))
        co_return answer();
    QPointer<DeviceChooserDialog> dialog = new DeviceChooserDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (result != QDialog::Accepted || !dialog)
        co_return Failure{QStringLiteral("the user cancelled")};
    const int row = dialog->m_list->currentRow();
    if (row < 0 || row >= dialog->m_devices.size() || !dialog->m_devices[row])
        co_return Failure{QStringLiteral("the user cancelled")};
    co_return QList<PlatformHidDevice *>{dialog->m_devices[row].data()};
}

} // namespace kv20
