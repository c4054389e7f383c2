/*
 * Declares a settings page whose reset() returns a coroutine task, so control can go back to the
 * caller before the reset has finished.
 */
#pragma once

#include "ui/common/ConfirmDialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kv20 {

class DeviceContext;
class LanguageService;

// The product picture and the factory reset behind its confirmation dialog.
class OtherSettingsPage : public QWidget {
    Q_OBJECT
public:
    OtherSettingsPage(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    QPushButton *restoreButton() const { return m_restore; }
    // The open confirmation dialog, if any.
    ConfirmDialog *confirmDialog() const { return m_dialog; }
    void openConfirmation();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPicture(QSize size);
    QCoro::Task<> reset();
    void fitColumn();
    void retranslate();

    DeviceContext *m_context;
    LanguageService *m_language;
    QLabel *m_picture;
    QWidget *m_column;
    QLabel *m_title;
    QLabel *m_tip;
    QPushButton *m_restore;
    // Becomes null by itself when the dialog is destroyed, so confirmDialog() never returns a
    // dangling pointer; test the result before each use.
    QPointer<ConfirmDialog> m_dialog;
};

} // namespace kv20
