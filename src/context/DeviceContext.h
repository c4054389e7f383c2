#pragma once

#include "common/Result.h"
#include "context/ContextChange.h"
#include "context/KeyAssignment.h"
#include "device/HidRegistry.h"
#include "macros/MacroStore.h"
#include "protocol/MacroImage.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileStore.h"
#include "protocol/MouseApi.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <variant>

Q_DECLARE_LOGGING_CATEGORY(lcContext)

class QUndoStack;

namespace kv20 {

class LanguageService;
class KeyValueStore;

// How much of the mouse's macro memory a list takes.
struct MacroMemoryUse {
    int events = 0; // MacroImage::eventCount
    int macros = 0;
    static constexpr int kMaxEvents = MacroImage::kMaxEvents; // 495
    static constexpr int kMaxMacros = MacroImage::kMaxMacros; // 32
    bool fits() const { return events <= kMaxEvents && macros <= kMaxMacros; }
};

// The one controller between the pages and the mouse: connects, synchronises, keeps the shared
// device state current from notifications, and runs the restore and profile-loading flows.
// Every change a page or kv20ctl makes goes through it the same way: publish, store into the
// selected profile, write to the mouse. One per page view.
class DeviceContext : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool deviceStatus READ deviceStatus WRITE setDeviceStatus NOTIFY deviceStatusChanged)
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(QString deviceVersion READ deviceVersion WRITE setDeviceVersion NOTIFY deviceVersionChanged)
    Q_PROPERTY(QString dongleVersion READ dongleVersion WRITE setDongleVersion NOTIFY dongleVersionChanged)
    Q_PROPERTY(QString currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(int selKeyIndex READ selKeyIndex WRITE setSelKeyIndex NOTIFY selKeyIndexChanged)
    Q_PROPERTY(int profileIndex READ profileIndex WRITE setProfileIndex NOTIFY profileIndexChanged)
    Q_PROPERTY(bool dpiSyncData READ dpiSyncData WRITE setDpiSyncData NOTIFY dpiSyncDataChanged)
    Q_PROPERTY(int mouseDpi READ mouseDpi WRITE setMouseDpi NOTIFY mouseDpiChanged)
    Q_PROPERTY(int mouseReportRate READ mouseReportRate WRITE setMouseReportRate NOTIFY mouseReportRateChanged)
    Q_PROPERTY(int mouseLight READ mouseLight WRITE setMouseLight NOTIFY mouseLightChanged)
    Q_PROPERTY(int battery READ battery NOTIFY batteryChanged)
    Q_PROPERTY(int chargeFlag READ chargeFlag NOTIFY chargeFlagChanged)
    Q_PROPERTY(int mouseStatus READ mouseStatus NOTIFY mouseStatusChanged)
    Q_PROPERTY(QString connectMode READ connectMode NOTIFY connectModeChanged)
    Q_PROPERTY(bool hasMacroType4 READ hasMacroType4 WRITE setHasMacroType4 NOTIFY hasMacroType4Changed)

public:
    explicit DeviceContext(QObject *parent = nullptr, KeyValueStore *store = nullptr,
                           LanguageService *language = nullptr);

    bool deviceStatus() const { return m_deviceStatus; }
    QString deviceName() const { return m_deviceName; }
    QString deviceId() const { return m_deviceId; }
    QString deviceVersion() const { return m_deviceVersion; }
    QString dongleVersion() const { return m_dongleVersion; }
    QString currentTab() const { return m_currentTab; }
    int selKeyIndex() const { return m_selKeyIndex; }
    int profileIndex() const { return m_profileIndex; }
    QJsonValue macroProfiles() const { return m_macroProfiles; }
    MouseApi *connectedMouse() const { return m_connectedMouse; }
    const QList<MouseKey> &mouseKeys() const { return m_mouseKeys; }
    const QJsonArray &mouseLayout() const { return m_mouseLayout; }
    const std::optional<DefaultConfig> &mouseConfig() const { return m_mouseConfig; }
    const std::optional<MouseConfig> &mouseConfigInfo() const { return m_mouseConfigInfo; }
    const QJsonObject &mouseDPIInfo() const { return m_mouseDPIInfo; }
    // The polling rates in Hz the receiver offers, by record code, from the product's definition.
    const QList<int> &pollingRates() const { return m_pollingRates; }
    const QJsonArray &mouseDPIGroups() const { return m_mouseDPIGroups; }
    bool dpiSyncData() const { return m_dpiSyncData; }
    int mouseDpi() const { return m_mouseDpi; }
    int mouseReportRate() const { return m_mouseReportRate; }
    int mouseLight() const { return m_mouseLight; }
    int battery() const { return m_battery; }
    int chargeFlag() const { return m_chargeFlag; }
    int mouseStatus() const { return m_mouseStatus; }
    QString connectMode() const { return m_connectMode; }
    bool hasMacroType4() const { return m_hasMacroType4; }
    ProfileStore *profile() const { return m_profile; }
    MacroStore *macro() const { return m_macro; }
    QString t(const QString &key) const;

    void setDeviceStatus(bool v);
    void setDeviceName(const QString &v);
    void setDeviceId(const QString &v);
    void setDeviceVersion(const QString &v);
    void setDongleVersion(const QString &v);
    void setCurrentTab(const QString &v);
    void setSelKeyIndex(int v);
    void setProfileIndex(int v);
    void setMacroProfiles(const QJsonValue &v);
    void setMouseKeys(const QList<MouseKey> &v);
    void setMouseLayout(const QJsonArray &v);
    void setMouseConfigInfo(const std::optional<MouseConfig> &v);
    void setMouseDPIInfo(const QJsonObject &v);
    void setMouseDPIGroups(const QJsonArray &v);
    void setDpiSyncData(bool v);
    void setMouseDpi(int v);
    void setMouseReportRate(int v);
    void setMouseLight(int v);
    void setHasMacroType4(bool v);

    QCoro::Task<Result<bool>> connectMouse(QList<DeviceFilter> filters = kVendorInterface, QString productName = {});
    void disconnectMouse();
    QCoro::Task<Status> initAllMouseData(QPointer<MouseApi> api);
    QCoro::Task<Status> resetSingleKey(QPointer<MouseApi> api, int index);
    QCoro::Task<Status> resetAllMouseKeys(QPointer<MouseApi> api);
    QCoro::Task<Status> restoreFactorySettings(QPointer<MouseApi> api);
    // A profile with a left button other than its factory function, fewer than six buttons or a
    // value that does not fit its place on the wire is refused (Failure::Kind::Refused, the field
    // named in the UI language) before anything is published, stored or sent.
    // Publishes the profile and, with a mouse connected, queues its keys and then its settings at
    // once, then reads both back; the task completes when the mouse has shown that it holds them.
    // When it does not, the pages show what it holds and the failure says so in the UI language.
    QCoro::Task<Status> loadCustomProfile(Profile profile);
    // Makes the profile at `position` the active and selected one and loads it into the mouse.
    // When the mouse does not take it, the profile it was on becomes active again and takes what
    // the mouse reports holding; the failure says so in the UI language. Without a mouse only the
    // store and the pages change.
    QCoro::Task<Status> switchProfile(int position);
    // Reads a profile file against the product and its DPI range (ProfileFile::parseImport) and,
    // when it holds a profile that may be imported, adds it to the stored list as it stands at
    // that moment, not active (ProfileStore::addProfile); nothing reaches the mouse. `saved` is
    // false when the change could not be saved (the list in memory holds it); a list that filled
    // up meanwhile refuses the import as a full one does.
    struct ProfileImport {
        ProfileFile::ImportResult result;
        bool saved = false;
    };
    ProfileImport importProfile(const QByteArray &content);
    // The profile operations that never reach the mouse, each made to the stored list as it stands
    // at that moment (ProfileStore). A change the create and rename dialogs would not take is
    // refused (Failure::Kind::Refused, the dialog's text in the UI language) before anything
    // changes; a change that could not be saved fails (kind Device, "saveFail"): the list in memory
    // holds it then, and the store has told why.
    // A copy of the selected profile under `name`, not active, at the end of the list; refused for
    // a full list and a name ProfileNames::createError gives an error.
    Status createProfile(const QString &name);
    // Refused for the built-in profile (position 0), a position without a profile and a name
    // ProfileNames::renameError gives an error; the profile's own name is taken again.
    Status renameProfile(int position, const QString &name);
    std::optional<Failure> createRefusal(const QString &name) const;
    std::optional<Failure> renameRefusal(int position, const QString &name) const;
    // Turns the built-in profile's name back into its key where an earlier version stored it
    // written out in a language (ProfileNames::normalised).
    bool normaliseProfileNames();
    // The profile at `position` as its exported file, and the file name proposed for it (after the
    // name as shown in the UI language); nothing when there is no profile there.
    struct ProfileExport {
        QString text;
        QString fileName;
    };
    std::optional<ProfileExport> exportProfile(int position) const;

    // Apply of the settings pages: publishes the record, stores it into the selected profile and
    // queues its write, all before returning; then reads the record back. The task completes when
    // the mouse has shown that it holds the change, and a caller that does not wait lets it go.
    // When the mouse does not hold it (no answer, a failed write, another record read back), the
    // record and the profile return to what the mouse holds (what it last held when it says
    // nothing), and the failure carries a message in the UI language. A write superseded by a later
    // one is judged by that one. Without a mouse nothing changes.
    QCoro::Task<Status> updateMouseConfigData(MouseConfig config);

    // The assignment steps of the key pages. The left button (position 0) is refused and nothing
    // changes. Otherwise every entry whose index is `position` takes the function (its index,
    // keyValue and lang kept), and the list is published, stored into the selected profile and its
    // write queued before returning; the task completes when the write has (at once without a
    // mouse) and the caller chooses whether to wait for it.
    std::variant<KeyAssignment::Refusal, QCoro::Task<Status>> assignKey(int position, KeyAssignment function);
    static std::optional<KeyAssignment::Refusal> assignmentRefusal(int position);
    // The name the key list shows for an action the mouse holds: a bound macro's own name while the
    // product's macro list has it, otherwise the key tables' name in the current language.
    QString keyName(const KeyAction &action) const;
    static int compareVersions(const QString &a, const QString &b);
    // Publishes the whole key list, stores it into the selected profile and writes it, then reads
    // it back, as assignKey does for one button: the undo of a reset.
    QCoro::Task<Status> writeKeys(QList<MouseKey> keys);

    // The history of this device's destructive changes, one command each (DeviceCommands.h) that
    // does and undoes itself through the operations here. undo() and redo() run the command before
    // and after the current position and complete with its status; nothing to run is a success.
    QUndoStack *undoStack() const { return m_undoStack; }
    QCoro::Task<Status> undo();
    QCoro::Task<Status> redo();

    // Macros. A button plays a macro by its position in the list, from the image the mouse holds;
    // so the list is uploaded whole, and read back, before any button is pointed at it anew.
    static MacroMemoryUse macroMemoryUse(const MacroList &list);

    // What became of an upload of the macro list: written and read back equal, refused before
    // anything was sent, not (or not wholly) written, or written but not held as sent.
    struct MacroUpload {
        enum class Outcome { Verified, Refused, NotWritten, NotVerified };
        Outcome outcome = Outcome::Verified;
        QString detail; // for the log and kv20ctl: what failed, or how many bytes differ and where
        bool ok() const { return outcome == Outcome::Verified; }
    };
    // Uploads the whole list (setMacro) and reads back the bytes its image occupies, comparing
    // them with the image sent. A failed or unanswered piece ends it before the commit.
    static QCoro::Task<MacroUpload> uploadMacros(QPointer<MouseApi> api, MacroList list);

    // Saves `macro` at `position` (== size of the list: appended; otherwise replaces that macro).
    // A list that would not fit the macro memory is refused (kind Refused, message with the
    // figure) before anything is stored or sent. Otherwise the store takes the new list; with a
    // mouse connected the list is uploaded and verified, and only then the bindings are refreshed
    // (every key bound to a macro of the list takes that macro's mode as code3 and its name),
    // published, stored into the selected profile and written to the mouse; the task completes
    // when that write has. A failed or stalled upload, or a read-back that differs, ends the flow
    // there: the store keeps the new list and nothing is written after it. Without a mouse only
    // the store changes. Until the upload and the key write are done, the product's macros are
    // marked as not yet on the mouse (resumeMacroUpload). Failures carry a message in the UI
    // language, ready for a toast.
    QCoro::Task<Status> saveMacro(int position, Macro macro);
    // Deletes the macro at `position`: buttons bound to it take their factory function (by
    // keyValue, named in the current language), buttons bound to macros behind it are renumbered
    // (code1 - 1) so that they keep playing the same macro, in every stored profile of the product.
    // In this order: the store drops it, the key list is published and all profiles are stored in
    // one change (the selected one as published); with a mouse connected the list
    // is uploaded and verified, and only when it was the key list is written to the mouse, so that
    // the mouse never holds the new bindings over its old macro memory.
    QCoro::Task<Status> deleteMacro(int position);
    // The buttons bound to the macro at `position` as they stand, per stored profile position (the
    // selected profile's as published): what deleteMacro unbinds, and insertMacro binds again.
    using MacroBindings = QList<QList<MouseKey>>;
    MacroBindings macroBindings(int position) const;
    // The undo of deleteMacro: the store takes `macro` back at `position`, buttons bound to macros
    // from there on follow theirs (code1 + 1), and each button of `bindings` that still holds the
    // factory function it was given takes its binding back, in every stored profile; then, as a
    // save does, the list is uploaded and verified before the selected profile's buttons are
    // written.
    QCoro::Task<Status> insertMacro(int position, Macro macro, MacroBindings bindings);
    // The binding a button gets back when its macro is deleted, by keyValue; none for a keyValue
    // without a factory function.
    std::optional<KeyAssignment> factoryFunction(int keyValue) const;
    // The unsaved macro kept for this product, and its removal when the user discards it.
    std::optional<MacroDraft> macroDraft() const { return m_macro->drafts().draft(); }
    bool discardMacroDraft() { return m_macro->drafts().drop(); }
    // Where an open editor keeps its working copy as it goes: a value that may outlive this context
    // (the editor can close after its page has gone).
    MacroDraftStore macroDraftKeeper() const { return m_macro->drafts(); }
    // True while this context uploads the macro list (a save, a delete, or the upload done again at
    // connect); the macro tab shows the mouse busy meanwhile.
    bool isUploadingMacros() const { return m_macroUploads > 0; }
    // The end of the connect: when an upload of the product's macros did not complete (the mouse
    // was unplugged, or did not take it), the stored list is uploaded and verified again, the
    // buttons bound to it are written, and only then the mark is cleared. Without the mark
    // nothing is sent.
    QCoro::Task<Status> resumeMacroUpload();

    // The key merge of the synchronisation: the definition's defaults named after what the mouse holds.
    QList<MouseKey> mergeKeys(const QList<MouseKey> &defaults, const QList<MouseKey> &deviceKeys,
                              const MacroList &macros) const;

signals:
    void deviceStatusChanged();
    void deviceNameChanged();
    void deviceIdChanged();
    void deviceVersionChanged();
    void dongleVersionChanged();
    void currentTabChanged();
    void selKeyIndexChanged();
    void profileIndexChanged();
    void macroProfilesChanged();
    void connectedMouseChanged();
    void mouseKeysChanged();
    void mouseLayoutChanged();
    void mouseConfigChanged();
    void mouseConfigInfoChanged();
    void mouseDPIInfoChanged();
    void pollingRatesChanged();
    void mouseDPIGroupsChanged();
    void dpiSyncDataChanged();
    void mouseDpiChanged();
    void mouseReportRateChanged();
    void mouseLightChanged();
    void batteryChanged();
    void chargeFlagChanged();
    void mouseStatusChanged();
    void connectModeChanged();
    void hasMacroType4Changed();
    void uploadingMacrosChanged();
    // After mouseConfigInfoChanged and mouseKeysChanged: which fields or buttons the change touched.
    void changed(const kv20::ContextChange &change);

private:
    // What a read-back found: whether a later write of the same record came meanwhile (it judges
    // itself), what the mouse reported holding, and what of the published state it does not hold.
    struct HeldSettings {
        bool superseded = false;
        std::optional<MouseConfig> mouse;
        QStringList notHeld;
    };
    struct HeldKeys {
        bool superseded = false;
        std::optional<QList<MouseKey>> mouse;
        QStringList notHeld;
    };
    struct ProfileLoad {
        Status status;
        bool keysKnown = true;     // false: the mouse did not say which buttons it holds
        bool settingsKnown = true; // false: nor which settings
    };

    Status applyDefinition(const std::optional<DefaultConfig> &defaults);
    // Publishes a settings record with the level, rate and lighting the mouse is then on.
    void publishConfig(const MouseConfig &config);
    // A change made on the mouse itself, into the published state and the selected profile.
    void followMouse(const Notification &notification);
    QCoro::Task<HeldSettings> readBackSettings(QPointer<MouseApi> api, int generation);
    QCoro::Task<HeldKeys> readBackKeys(QPointer<MouseApi> api, int generation);
    std::optional<MouseConfig> shownAfterRefusal(const HeldSettings &held,
                                                 const std::optional<MouseConfig> &fallback) const;
    QList<MouseKey> shownAfterRefusal(const HeldKeys &held, const QList<MouseKey> &fallback) const;
    // After a refusal: publishes what the mouse reported holding, or what it last held when it said
    // nothing; false when neither is known.
    bool showHeld(const HeldSettings &held);
    bool showHeld(const HeldKeys &held);
    QCoro::Task<Status> confirmConfig(QPointer<MouseApi> api, int generation, Status written);
    QCoro::Task<Status> confirmKeys(QPointer<MouseApi> api, int generation, Status written);
    QCoro::Task<ProfileLoad> sendProfile(Profile profile);
    // Why a profile may not be written to the mouse (ProfileCheck::loadProblem), as a refusal in
    // the UI language; nothing when it may.
    std::optional<Failure> profileRefusal(const Profile &profile) const;
    QString keyName(const KeyAction &action, const MacroList &macros) const;
    // Publish, store into the selected profile, queue the write on `api` (none: nothing is sent),
    // read back.
    QCoro::Task<Status> writeThrough(MouseApi *api, QList<MouseKey> keys);
    QCoro::Task<Status> writeThrough(MouseApi *api, MouseConfig config);
    // Writes the published key list as it stands and reads it back; nothing is published first.
    QCoro::Task<Status> sendKeys(QPointer<MouseApi> api, QList<MouseKey> keys);
    void setBattery(int v);
    void setChargeFlag(int v);
    void setMouseStatus(int v);
    void setConnectMode(const QString &v);
    void setConnectedMouse(MouseApi *api);
    void installListeners(MouseApi *api);
    void countMacroUpload(int delta);
    // The tail of a change that renumbered the macros: uploads `list` to the connected mouse and,
    // once the mouse verifiably holds it, writes the buttons as they are published then; the upload
    // mark stays until both are done. `change` names what happened in the log.
    QCoro::Task<Status> uploadThenWriteKeys(MacroList list, QString change);

    KeyValueStore *m_store;
    LanguageService *m_language;
    bool m_deviceStatus = false;
    QString m_deviceName;
    QString m_deviceId;
    QString m_deviceVersion = QStringLiteral("1.0.1");
    QString m_dongleVersion = QStringLiteral("1.0.1");
    QString m_currentTab = QStringLiteral("home");
    int m_selKeyIndex = -1;
    int m_profileIndex = 0;
    QJsonValue m_macroProfiles = QJsonArray();
    QPointer<MouseApi> m_connectedMouse;
    QList<MouseKey> m_mouseKeys;
    QJsonArray m_mouseLayout;
    std::optional<DefaultConfig> m_mouseConfig;
    std::optional<MouseConfig> m_mouseConfigInfo;
    QJsonObject m_mouseDPIInfo;
    QList<int> m_pollingRates;
    QJsonArray m_mouseDPIGroups;
    bool m_dpiSyncData = true;
    int m_mouseDpi = 0;
    int m_mouseReportRate = 0;
    int m_mouseLight = 0;
    int m_battery = 0;
    int m_chargeFlag = 0;
    int m_mouseStatus = 0;
    QString m_connectMode = QStringLiteral("USB");
    bool m_hasMacroType4 = false;
    ProfileStore *m_profile;
    MacroStore *m_macro;
    // What the mouse was last seen to hold (synchronisation, read-backs, its own notifications):
    // shown again when a write was not taken and the mouse does not say what it holds.
    std::optional<MouseConfig> m_heldConfig;
    QList<MouseKey> m_heldKeys;
    // Writes of the settings record and of the key list issued so far.
    int m_configWrites = 0;
    int m_keyWrites = 0;
    int m_macroUploads = 0;
    QUndoStack *m_undoStack = nullptr;
};

} // namespace kv20
