#include "ui/detail/OtherSettingsPage.h"

#include "context/DeviceCommands.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "ui/common/ConfirmDialog.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/common/UndoToast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace kv20 {

namespace {
constexpr QSize kPictureSize{245, 450};
// On a half-screen window the picture stands smaller beside the column.
constexpr QSize kSmallPictureSize{150, 276};
constexpr int kWideWindow = 1440;
constexpr int kWideColumn = 600;
constexpr int kNarrowColumn = 512;
// Narrower than this the column leaves the picture out rather than squeeze its texts further.
constexpr int kLeastColumn = 360;
constexpr int kSideMargin = 32;
constexpr int kPictureGap = 48;
} // namespace

OtherSettingsPage::OtherSettingsPage(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("OtherSettingsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    // The column's width follows the page's (fitColumn), so the page does not take its least width
    // from the column's.
    setMinimumWidth(kLeastColumn + 2 * kSideMargin);
    auto *content = new QHBoxLayout;
    content->setSpacing(kPictureGap);
    outer->addStretch(1);
    outer->addLayout(content);
    outer->addStretch(1);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("productPicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    showPicture(kPictureSize);

    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("restoreColumn"));
    auto *columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QFrame(m_column);
    row->setObjectName(QStringLiteral("restoreRow"));
    // At least, not exactly, 100 px: a long translation of the tip wraps onto more lines.
    row->setMinimumHeight(100);
    row->setProperty("role", QStringLiteral("restoreRow"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(32, 16, 32, 16);
    rowLayout->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(row);
    m_title->setObjectName(QStringLiteral("restoreTitle"));
    m_tip = new QLabel(row);
    m_tip->setObjectName(QStringLiteral("restoreTip"));
    for (QLabel *label : {m_title, m_tip}) {
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    m_restore = new QPushButton(row);
    m_restore->setObjectName(QStringLiteral("restoreButton"));
    m_restore->setCursor(Qt::PointingHandCursor);
    rowLayout->addLayout(texts, 1);
    rowLayout->addWidget(m_restore, 0, Qt::AlignVCenter);
    columnLayout->addWidget(row);

    content->addStretch(1);
    content->addWidget(m_picture, 0, Qt::AlignVCenter);
    content->addWidget(m_column, 0, Qt::AlignVCenter);
    content->addStretch(1);

    connect(m_restore, &QPushButton::clicked, this, &OtherSettingsPage::openConfirmation);
    connect(m_language, &LanguageService::languageChanged, this, &OtherSettingsPage::retranslate);
    retranslate();
    fitColumn();
}

void OtherSettingsPage::openConfirmation() {
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = new ConfirmDialog(this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &ConfirmDialog::actionRequested, this, &OtherSettingsPage::reset);
    retranslate();
    m_dialog->open();
}

QCoro::Task<> OtherSettingsPage::reset() {
    QPointer<OtherSettingsPage> self(this);
    QPointer<ConfirmDialog> dialog(m_dialog);
    QCoro::Task<Status> restoring = DeviceCommands::restoreFactory(*m_context);
    const int at = m_context->undoStack()->index();
    const Status restored = co_await std::move(restoring);
    if (!self)
        co_return;
    // Success only once the mouse was read back holding the factory record and buttons; otherwise
    // the error is told and the dialog stays, to try again or cancel.
    if (!restored.ok()) {
        Toast::show(window(), Toast::error(m_language->t(QStringLiteral("restoreFactorySetting")),
                                           m_language->t(QStringLiteral("resetNotTaken"))));
        co_return;
    }
    UndoToast::offer(this, m_context, at,
                     Toast::success(m_language->t(QStringLiteral("restoreFactorySetting")),
                                    m_language->t(QStringLiteral("mouseReset"))));
    if (dialog)
        dialog->accept();
}

void OtherSettingsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    fitColumn();
}

void OtherSettingsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitColumn();
}

void OtherSettingsPage::showPicture(QSize size) {
    if (m_picture->size() == size && !m_picture->pixmap().isNull())
        return;
    m_picture->setFixedSize(size);
    QPixmap picture = QPixmap::fromImage(
        theme::productPicture().scaled(size * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(devicePixelRatioF());
    m_picture->setPixmap(picture);
}

// The column's width follows the window's; on a page too narrow for it beside the picture it
// narrows, then the picture stands smaller, and below the least width the picture gives it the
// room.
void OtherSettingsPage::fitColumn() {
    const int wanted = window()->width() >= kWideWindow ? kWideColumn : kNarrowColumn;
    const int room = width() - 2 * kSideMargin;
    QSize picture = kPictureSize;
    if (room - picture.width() - kPictureGap < kLeastColumn)
        picture = kSmallPictureSize;
    const int besidePicture = room - picture.width() - kPictureGap;
    const bool pictureShown = besidePicture >= kLeastColumn;
    if (pictureShown)
        showPicture(picture);
    m_picture->setVisible(pictureShown);
    m_column->setFixedWidth(std::max(0, std::min(wanted, pictureShown ? besidePicture : room)));
}

void OtherSettingsPage::retranslate() {
    m_title->setText(m_language->t(QStringLiteral("restoreFactorySetting")));
    m_tip->setText(m_language->t(QStringLiteral("restoreFactoryTip")));
    m_restore->setText(m_language->t(QStringLiteral("factoryRecovery")));
    if (m_dialog)
        m_dialog->setTexts(m_language->t(QStringLiteral("restoreFactorySetting")),
                           m_language->t(QStringLiteral("resetConfirm")), m_language->t(QStringLiteral("cancel")),
                           m_language->t(QStringLiteral("restore")));
}

} // namespace kv20
