/*
 * Keeps a column of rows in step with the profile store and passes what the user asks of a row on
 * to the device context. refresh brings the rows in line with the store when the profiles, the
 * language or the switching state change and when the panel is shown; the commands leave the rows
 * to it. A row knows its profile by position alone, so the rename and delete dialogs also remember
 * the stored name and look the position up again through stillAt before they act. m_switching lets
 * one switch run at a time.
 */
#include "ui/profiles/ProfilePanel.h"

#include "ui/common/Accessibility.h"

#include "context/DeviceCommands.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileNames.h"
#include "ui/common/FileDialogs.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/common/UndoToast.h"
#include "ui/profiles/CreateProfileDialog.h"
#include "ui/profiles/DeleteProfileDialog.h"
#include "ui/profiles/ProfileMenuButton.h"
#include "ui/profiles/ProfileNameButton.h"
#include "ui/profiles/ProfileRow.h"
#include "ui/profiles/RenameProfileDialog.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Takes the details that the failure toasts leave out: the cause, and for an import also the
// file's path.
Q_LOGGING_CATEGORY(lcProfilePanel, "kv20.ui.profiles")

namespace kv20 {

namespace {
// Below the header bar, where most of the panel's messages appear.
constexpr int kToastTop = 60;
} // namespace

// The call to retranslate comes last because it ends in refresh, which needs both buttons, the
// import button's effect and the list layout to exist.
ProfilePanel::ProfilePanel(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("ProfilePanel"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(16);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->setSpacing(8);
    m_create = new QPushButton(this);
    m_create->setObjectName(QStringLiteral("primary"));
    m_create->setProperty("role", QStringLiteral("createProfile"));
    m_create->setFixedSize(96, 40);
    m_create->setIcon(
        QIcon(theme::svgPixmap(QStringLiteral(":/assets/svgs/plus.svg"), 16, Qt::white, devicePixelRatioF())));
    m_create->setIconSize(QSize(16, 16));
    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("outline"));
    m_import->setProperty("role", QStringLiteral("importProfile"));
    m_import->setFixedSize(96, 40);
    m_import->setIcon(
        QIcon(theme::svgPixmap(QStringLiteral(":/assets/svgs/import.svg"), 16, Qt::white, devicePixelRatioF())));
    m_import->setIconSize(QSize(16, 16));
    // Made once and left off; refresh turns it on while the list is full, and the button is then
    // drawn at 40 % opacity. The button owns the effect.
    auto *importDimmed = new QGraphicsOpacityEffect(m_import);
    importDimmed->setOpacity(0.4);
    importDimmed->setEnabled(false);
    m_import->setGraphicsEffect(importDimmed);
    buttons->addWidget(m_create);
    buttons->addStretch(1);
    buttons->addWidget(m_import);
    column->addLayout(buttons);

    auto *scroll = new QScrollArea(this);
    // Scrolled by the focus moving through what it holds: not a Tab stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("profileList"));
    // The list takes the viewport's width, so a long name has to wrap within it; there is no
    // horizontal scroll bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listArea = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch stays the last item and takes the spare height, which keeps a short list at the
    // top. refresh inserts rows in front of it.
    m_listLayout->addStretch(1);
    // setWidget switches on background filling for the widget it is given, so switching that off
    // has to come after this call.
    scroll->setWidget(m_listArea);
    // The panel's own background shows behind the rows.
    m_listArea->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    connect(m_create, &QPushButton::clicked, this, &ProfilePanel::openCreateDialog);
    connect(m_import, &QPushButton::clicked, this, &ProfilePanel::importProfile);
    connect(m_context->profile(), &ProfileStore::profilesChanged, this, &ProfilePanel::refresh);
    // Runs whether or not the panel is visible, unlike the first normalising in refresh. The names
    // go first, so that the refresh at the end of retranslate follows the call.
    connect(m_language, &LanguageService::languageChanged, this, [this] {
        normaliseNames();
        retranslate();
    });
    retranslate();
}

// The three dialog fields are plain QWidget pointers, so the casts rely on each field being set
// only by its own open method. A QPointer clears itself when its dialog is destroyed, and these
// then return null.
CreateProfileDialog *ProfilePanel::createDialog() const {
    return static_cast<CreateProfileDialog *>(m_createDialog.data());
}

RenameProfileDialog *ProfilePanel::renameDialog() const {
    return static_cast<RenameProfileDialog *>(m_renameDialog.data());
}

DeleteProfileDialog *ProfilePanel::deleteDialog() const {
    return static_cast<DeleteProfileDialog *>(m_deleteDialog.data());
}

// The panel already counts as visible here, so this refresh can do the first normalising of names
// that earlier ones, made while it was hidden, skipped.
void ProfilePanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    refresh();
}

// The rows' own retranslate covers only their menus. Displayed names, the loading text and the
// menu buttons' accessible names are set by showProfile, hence the refresh at the end.
void ProfilePanel::retranslate() {
    m_create->setText(m_language->t(QStringLiteral("createConfig")));
    m_import->setText(m_language->t(QStringLiteral("import")));
    for (ProfileRow *row : std::as_const(m_rows))
        row->retranslate();
    refresh();
}

// Rows are reused by position rather than tied to a profile: only the difference in count is made
// or deleted, then each row is given the profile now at its index. With 5 rows and 3 profiles the
// last two rows go and the first three are filled again.
void ProfilePanel::refresh() {
    ProfileStore *store = m_context->profile();
    if (!m_namesNormalised && isVisible() && !store->profiles().isEmpty()) {
        // Once when the list is first shown; the change comes back here through the store.
        m_namesNormalised = true;
        // The flag is already set at this point, so a refresh caused by this call does not
        // normalise again and recurse.
        normaliseNames();
    }
    // Read after the normalising above, so that the loops below work on the list as that call left
    // it.
    const ProfileList &list = store->profiles();
    while (m_rows.size() > list.size())
        delete m_rows.takeLast();
    while (m_rows.size() < list.size()) {
        auto *row = new ProfileRow(m_language, m_listArea);
        connect(row, &ProfileRow::switchRequested, this, [this](int position) { switchTo(position); });
        connect(row, &ProfileRow::renameRequested, this, &ProfilePanel::openRenameDialog);
        connect(row, &ProfileRow::exportRequested, this, &ProfilePanel::exportProfile);
        connect(row, &ProfileRow::deleteRequested, this, &ProfilePanel::deleteProfile);
        // The row count is also the index of the stretch: with 2 rows the new one goes in at index
        // 2 and the stretch moves to 3. The row must be appended to m_rows only afterwards.
        m_listLayout->insertWidget(m_rows.size(), row);
        m_rows.append(row);
    }
    for (int i = 0; i < list.size(); ++i)
        m_rows[i]->showProfile(i, ProfileNames::displayName(list[i].name, *m_language), list[i].active, m_switching);
    // The rows come after Create and Import, as drawn, whenever they were made.
    QList<QWidget *> rowStops;
    // The order is name, menu button, next name, next menu button, from the top row down.
    for (ProfileRow *row : std::as_const(m_rows))
        rowStops << row->nameButton() << row->menuButton();
    accessibility::chainAfter(m_import, rowStops);

    const bool full = list.size() >= ProfileNames::kMaxProfiles;
    m_create->setEnabled(!full);
    m_import->setEnabled(!full);
    m_import->graphicsEffect()->setEnabled(full);
    m_import->setCursor(full ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
    m_create->setCursor(full ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
}

void ProfilePanel::normaliseNames() {
    m_context->normaliseProfileNames();
}

// The flag is set before the refresh, which hands it to each row; the rows then ignore clicks on
// their names.
void ProfilePanel::setSwitching(bool switching) {
    m_switching = switching;
    refresh();
}

// The old position is tried first, so that of two profiles with the same name the one that has not
// moved wins. Otherwise the first match counts: a profile opened at 3 is found at 2 once an
// earlier one is gone. A profile renamed meanwhile counts as lost.
int ProfilePanel::stillAt(int position, const QString &name) const {
    const ProfileList &list = m_context->profile()->profiles();
    if (position >= 0 && position < list.size() && list[position].name == name)
        return position;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return i;
    return -1;
}

// Takes translation keys, not texts; an empty description key gives a toast with a title only. It
// is shown on the top-level window, not inside the panel.
void ProfilePanel::toast(bool success, const QString &titleKey, const QString &descriptionKey, int durationMs, int top,
                         bool closable) {
    Toast::show(window(),
                {success ? Toast::Status::Success : Toast::Status::Error, m_language->t(titleKey),
                 descriptionKey.isEmpty() ? QString() : m_language->t(descriptionKey), durationMs, top, closable});
}

void ProfilePanel::openCreateDialog() {
    // The limit is checked here too, since this method is public and can be called without the
    // button.
    if (m_createDialog || m_context->profile()->profiles().size() >= ProfileNames::kMaxProfiles)
        return;
    // The check reads the store each time it is called, so a name added while the dialog is open
    // is taken into account.
    auto *dialog = new CreateProfileDialog(
        m_language,
        [this](const QString &name) {
            return ProfileNames::createError(name, m_context->profile()->profiles(), *m_language);
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_createDialog = dialog;
    // The dialog can still be read in this handler: deletion on close is deferred to the event
    // loop.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // A copy of the selected profile under the name as typed, at the end of the list; the mouse
        // is not written. The toast's Undo deletes it again.
        UndoToast::afterChange(this, m_context, DeviceCommands::createProfile(*m_context, dialog->name()),
                               {Toast::Status::Success,
                                m_language->t(QStringLiteral("createSuccess")),
                                {},
                                Toast::kLongMs,
                                kToastTop,
                                true});
    });
    dialog->open();
}

void ProfilePanel::importProfile() {
    // There are three results: nothing, which ends the import without a message; an error text,
    // which is logged and reported; or the content to import.
    const auto opened = FileDialogs::openJson(this, m_language->t(QStringLiteral("import")), ProfileFile::kMaxFileSize);
    if (!opened)
        return;
    if (!opened->error.isEmpty()) {
        qCWarning(lcProfilePanel).noquote() << "cannot read" << opened->path << ":" << opened->error;
        toast(false, QStringLiteral("importFail"), QStringLiteral("failTypeError"), Toast::kLongMs, kToastTop);
        return;
    }
    const DeviceContext::ProfileImport imported = m_context->importProfile(opened->content);
    const ProfileFile::ImportResult &result = imported.result;
    switch (result.outcome) {
    case ProfileFile::ImportOutcome::Empty:
        return;
    case ProfileFile::ImportOutcome::Imported:
        // An import that was not saved gets no success message.
        if (imported.saved)
            toast(true, result.titleKey, {}, Toast::kLongMs, kToastTop);
        return;
    default:
        // The toast says what kind of refusal; the log says which field.
        if (result.problem)
            qCWarning(lcProfilePanel).noquote() << "refused" << opened->path << ":"
                                                << m_language->t(result.problem->textKey(), result.problem->values());
        toast(false, result.titleKey, result.descriptionKey, Toast::kLongMs, kToastTop);
        return;
    }
}

QCoro::Task<> ProfilePanel::switchTo(int position) {
    ProfileStore *store = m_context->profile();
    // Runs before the first suspension, and so does setting the flag below: a second call made
    // during a switch returns here at once. Choosing the active profile does nothing.
    if (m_switching || position < 0 || position >= store->profiles().size() || store->profiles()[position].active)
        co_return;
    // The panel may be destroyed while the coroutine is suspended, so no member may be used after
    // the await until this pointer has been checked.
    QPointer<ProfilePanel> self(this);
    setSwitching(true);
    // Read before the await because the connection can change during it. Without a mouse at the
    // start, a failed switch shows no toast.
    const bool connected = m_context->connectedMouse();
    // When the mouse does not take the profile, the one it stays on is active again in the list.
    const Status switched = co_await m_context->switchProfile(position);
    if (!self)
        co_return;
    setSwitching(false);
    if (connected && !switched.ok())
        Toast::show(window(), {Toast::Status::Error, switched.error(), {}, Toast::kLongMs, kToastTop, true});
}

void ProfilePanel::openRenameDialog(int position) {
    const ProfileList &list = m_context->profile()->profiles();
    // Position 0 is the built-in profile, which cannot be renamed.
    if (position <= 0 || position >= list.size() || m_renameDialog)
        return;
    // Copied, since the list can change while the dialog is open; the check and the accept handler
    // both search by this name.
    const QString storedName = list[position].name;
    auto *dialog = new RenameProfileDialog(
        m_language, storedName,
        [this, position, storedName](const QString &name) {
            return ProfileNames::renameError(name, stillAt(position, storedName), m_context->profile()->profiles(),
                                             *m_language);
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_renameDialog = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog, position, storedName] {
        const int at = stillAt(position, storedName);
        // Covers both -1, when the profile is gone, and 0, the built-in one.
        if (at <= 0)
            return;
        // The toast's Undo gives the profile its old name back.
        UndoToast::afterChange(this, m_context, DeviceCommands::renameProfile(*m_context, at, dialog->name()),
                               {Toast::Status::Success,
                                m_language->t(QStringLiteral("succeededRename")),
                                {},
                                Toast::kShortMs,
                                Toast::kTop,
                                true});
    });
    dialog->open();
}

void ProfilePanel::deleteProfile(int position) {
    const ProfileList &list = m_context->profile()->profiles();
    if (position <= 0 || position >= list.size() || m_deleteDialog)
        return;
    // Refused before any question is asked.
    if (list[position].active) {
        toast(false, QStringLiteral("noAllowDel"), {}, Toast::kShortMs, kToastTop, false);
        return;
    }
    const QString storedName = list[position].name;
    auto *dialog = new DeleteProfileDialog(m_language, ProfileNames::displayName(storedName, *m_language), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_deleteDialog = dialog;
    connect(dialog, &QDialog::accepted, this, [this, position, storedName] {
        const int at = stillAt(position, storedName);
        // Asked again because the profile can have become active while the dialog was open.
        if (at <= 0 || m_context->profile()->profiles()[at].active)
            return;
        // The toast's Undo puts the profile back where it stood.
        UndoToast::afterChange(this, m_context, DeviceCommands::deleteProfile(*m_context, at),
                               {Toast::Status::Success,
                                m_language->t(QStringLiteral("deleteSuccess")),
                                {},
                                Toast::kShortMs,
                                Toast::kTop,
                                true});
    });
    dialog->open();
}

void ProfilePanel::exportProfile(int position) {
    const auto exported = m_context->exportProfile(position);
    if (!exported)
        return;
    QString savedAt;
    const auto error = FileDialogs::saveText(this, m_language->t(QStringLiteral("export")), exported->fileName,
                                             exported->text, &savedAt);
    // No value ends the export without a message, a non-empty text is a failure, and an empty text
    // means the file was written and savedAt holds its path.
    if (!error)
        return;
    if (!error->isEmpty()) {
        qCWarning(lcProfilePanel).noquote() << "export failed:" << *error;
        toast(false, QStringLiteral("saveFail"), {}, Toast::kLongMs, kToastTop);
        return;
    }
    Toast::show(window(), {Toast::Status::Success,
                           m_language->t(QStringLiteral("exportedTo"),
                                         {{QStringLiteral("path"), QDir::toNativeSeparators(savedAt)}}),
                           QString(), Toast::kLongMs, kToastTop});
}

} // namespace kv20
