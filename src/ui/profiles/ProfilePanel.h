#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace kv20 {

class CreateProfileDialog;
class DeleteProfileDialog;
class DeviceContext;
class LanguageService;
class ProfileRow;
class RenameProfileDialog;

// The profiles of the connected product: Create and Import, and the list, from which the user
// switches the mouse to a profile and renames, exports or deletes one. The list is the device
// context's profile store; the panel follows its changes, also those of another process.
class ProfilePanel : public QWidget {
    Q_OBJECT
public:
    ProfilePanel(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    QPushButton *createButton() const { return m_create; }
    QPushButton *importButton() const { return m_import; }
    QList<ProfileRow *> rows() const { return m_rows; }
    bool isSwitching() const { return m_switching; }
    // The open dialogs, if any.
    CreateProfileDialog *createDialog() const;
    RenameProfileDialog *renameDialog() const;
    DeleteProfileDialog *deleteDialog() const;

    void openCreateDialog();
    // Asks for a file and imports it.
    void importProfile();
    // Makes the profile at `position` the active one and loads it into the mouse. Completes when
    // the mouse has taken it (or failed to).
    QCoro::Task<> switchTo(int position);
    void openRenameDialog(int position);
    void deleteProfile(int position);
    void exportProfile(int position);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void retranslate();
    void normaliseNames();
    void setSwitching(bool switching);
    // The position of the profile that was at `position` with `name` when a dialog opened; -1 when
    // the list has lost it since.
    int stillAt(int position, const QString &name) const;
    void toast(bool success, const QString &titleKey, const QString &descriptionKey, int durationMs, int top,
               bool closable = true);

    DeviceContext *m_context;
    LanguageService *m_language;
    QPushButton *m_create;
    QPushButton *m_import;
    QWidget *m_listArea;
    QVBoxLayout *m_listLayout;
    QList<ProfileRow *> m_rows;
    bool m_switching = false;
    bool m_namesNormalised = false;
    QPointer<QWidget> m_createDialog;
    QPointer<QWidget> m_renameDialog;
    QPointer<QWidget> m_deleteDialog;
};

} // namespace kv20
