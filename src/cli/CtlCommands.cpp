/*
 * Carries out the commands that read or change what the mouse and the profile store hold, and
 * turns each result into text and an exit status. A command checks its operands as far as it can
 * without a device, then awaits connect(), and only after that touches m_context. Writes to the
 * mouse go through the device context. The commands for settings, buttons, profile switching and
 * reset note the count of unanswered writes beforehand and pass it to confirmHeld() afterwards,
 * which reads the mouse back and names what is missing. Refused input ends in usage(), while a
 * write that failed or did not hold ends in DeviceError with the reason on the error stream.
 */
#include "cli/ActionResolver.h"
#include "cli/CtlApp.h"
#include "protocol/ReadBack.h"
#include "cli/TerminalText.h"

#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "i18n/LanguageService.h"
#include "profiles/ProfileFile.h"
#include "protocol/MacroImage.h"
#include "protocol/MouseRules.h"

#include "common/AtomicFile.h"
#include "common/RegularFile.h"
#include "common/JsonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv20 {

namespace {

// One parsed FIELD=NUMBER operand of set. The field name has been checked against MouseConfig
// before an entry is stored, which is why set() can later dereference the field lookup without
// testing it.
struct Assignment {
    QString field;
    int value;
};

} // namespace

// A running total kept by the connected MouseApi, so a single reading says nothing about one
// command: callers take it before they write and subtract it afterwards. It is 0 before a context
// exists and when no mouse is connected.
int CtlApp::unansweredWrites() const {
    return m_context && m_context->connectedMouse() ? m_context->connectedMouse()->unansweredWrites : 0;
}

// Reads the buttons and the settings back separately, each only if the caller named some, and
// gathers the shortfalls in one list so that a single line reports them all. The parameters are
// taken by value because the coroutine suspends while the mouse answers, and references to the
// caller's or the context's data could go stale meanwhile.
QCoro::Task<bool> CtlApp::confirmHeld(QList<MouseKey> keys, QList<int> buttons, MouseConfig config, QStringList fields,
                                      int unansweredBefore, bool readBackAlready) {
    // The MouseApi can be destroyed while this coroutine is suspended, for instance when the mouse
    // is unplugged. The QPointer then turns null, so it is tested again before each read.
    QPointer<MouseApi> api = m_context->connectedMouse();
    const int unanswered = unansweredWrites() - unansweredBefore;
    // The device context has read the change back already; only what it found wrong, or writes
    // the mouse did not answer, are looked at again to name them.
    if (readBackAlready && unanswered == 0)
        co_return true;
    QStringList missing;
    if (!buttons.isEmpty()) {
        std::optional<QList<MouseKey>> held;
        if (api)
            held = co_await api->getMouseKeys();
        // held stays empty both when the api is gone and when the mouse gave no answer. The note
        // below is attached only if a button was reported missing, since last() on an empty list
        // is not allowed.
        missing += ReadBack::buttonsNotHeld(keys, held, buttons);
        if (!held && !missing.isEmpty())
            missing.last() += QStringLiteral(" (no answer when the buttons were read back)");
    }
    if (!fields.isEmpty()) {
        std::optional<MouseConfig> held;
        if (api)
            held = co_await api->getMouseConfigInfo();
        // Kept apart from missing until its size has been looked at: missing may already hold
        // button entries, and the note about the settings must not end up on one of those.
        const QStringList settings = ReadBack::settingsNotHeld(config, held, fields);
        missing += settings;
        if (!held && !settings.isEmpty())
            missing.last() += QStringLiteral(" (no answer when the settings were read back)");
    }
    const QString noAnswer = unanswered == 1 ? QStringLiteral("the mouse did not answer the write")
                                             : QStringLiteral("the mouse did not answer %1 writes").arg(unanswered);
    // Four cases follow from two questions. Nothing missing and nothing unanswered is the one
    // success; an unanswered write fails the command even when the mouse reports the right values,
    // with a message that says so.
    if (missing.isEmpty() && unanswered == 0)
        co_return true;
    if (missing.isEmpty())
        m_err << "kv20ctl: " << noAnswer << " (it does report holding what was written)\n";
    else if (unanswered == 0)
        m_err << "kv20ctl: the mouse does not hold " << missing.join(QStringLiteral(", ")) << '\n';
    else
        m_err << "kv20ctl: the mouse does not hold " << missing.join(QStringLiteral(", ")) << "; " << noAnswer << '\n';
    co_return false;
}

// Parses all operands before connecting, so a typing error is reported without a device and before
// anything is written. The new values are then laid over the present settings and sent as one
// complete configuration.
QCoro::Task<int> CtlApp::set(QStringList operands) {
    if (operands.isEmpty())
        co_return usage(QStringLiteral("set needs FIELD=VALUE, e.g. 'set report_rate=2'"));
    QList<Assignment> assignments;
    for (const QString &operand : operands) {
        // Splits at the first equals sign: report_rate=2 gives position 11, the field report_rate
        // and the value 2. A missing sign (-1), an empty field name (0), an empty value and a
        // non-decimal one such as 0x10 are all turned away below.
        const int eq = operand.indexOf(QLatin1Char('='));
        const QString field = operand.left(eq);
        bool ok = false;
        const int value = eq > 0 ? operand.mid(eq + 1).toInt(&ok) : 0;
        if (eq <= 0 || !ok)
            co_return usage(QStringLiteral("'%1' is not FIELD=NUMBER").arg(operand));
        if (!MouseConfig().field(field)) {
            QStringList names;
            for (const auto &f : MouseConfig::fields())
                names << QString::fromLatin1(f.name);
            co_return usage(QStringLiteral("unknown settings field '%1'; the fields are: %2")
                                .arg(field, names.join(QStringLiteral(", "))));
        }
        assignments.append({field, value});
    }
    if (!co_await connect())
        co_return NoDevice;
    DeviceContext &c = *m_context;
    // This check has to wait for the connection because the DPI limits come from the connected
    // device. A field for which settingsRange() yields no range is let through. All assignments
    // are checked before the first is applied.
    for (const auto &a : assignments) {
        // The index is held against all six levels here, and against the count in use below.
        const auto range = MouseRules::settingsRange(a.field, MouseRules::dpiRange(c.mouseDPIInfo()));
        if (range && !range->contains(a.value))
            co_return usage(QStringLiteral("%1 must lie in %2-%3, not %4")
                                .arg(a.field)
                                .arg(range->low)
                                .arg(range->high)
                                .arg(a.value));
    }
    // Fields the user did not name keep their present value: the context's configuration if it has
    // one, otherwise the current profile's default.
    MouseConfig config = c.mouseConfigInfo().value_or(c.profile()->currentProfile().defaultConfig);
    // Applied in command-line order, so when a field is given twice the later value wins.
    for (const auto &a : assignments)
        *config.field(a.field) = a.value;
    // Tested on the merged settings, because index and count may come from different places. With
    // 4 levels in use an index of 4 is refused and the message offers 0-3; lowering dpi_count
    // below the stored index is refused in the same way.
    if (config.dpi_index && config.dpi_count && *config.dpi_index >= *config.dpi_count)
        co_return usage(QStringLiteral("dpi_index %1 is not one of the %2 levels in use (0-%3)")
                            .arg(*config.dpi_index)
                            .arg(*config.dpi_count)
                            .arg(*config.dpi_count - 1));
    // Must be read before the write starts, or writes left unanswered during it would not show in
    // the difference.
    const int unansweredBefore = unansweredWrites();
    Status written = co_await c.updateMouseConfigData(config);
    QStringList changed;
    // dpi_flag is not compared on read-back. If it is the only field set, the list stays empty,
    // confirmHeld() reads no settings, and the outcome rests on the write status and the
    // unanswered count.
    for (const auto &a : assignments)
        if (a.field != QLatin1String("dpi_flag"))
            changed.append(a.field);
    // What the mouse does not hold is named field by field; a failure it does not explain is told as it came.
    if (!co_await confirmHeld(QList<MouseKey>(), QList<int>(), config, changed, unansweredBefore, written.ok()))
        co_return DeviceError;
    // A failed status gets this far only if the read-back found nothing missing and no write went
    // unanswered, so its own text is the only explanation left.
    if (!written.ok()) {
        m_err << "kv20ctl: writing the settings failed: " << written.error() << '\n';
        co_return DeviceError;
    }
    m_out << config.toJsonText() << '\n';
    co_return Ok;
}

// Assigns one function to one button. The number and the function name are settled before
// connecting; whether this mouse has such a button can only be told afterwards.
QCoro::Task<int> CtlApp::key(QStringList operands) {
    if (operands.size() != 2)
        co_return usage(QStringLiteral("key needs a button number and a function, e.g. \"key 5 'Volume +'\""));
    bool ok = false;
    const int index = operands[0].toInt(&ok);
    // Button 0 passes this test although the message says 1-5, so that assignmentRefusal() below
    // is asked about it and can answer with a text of its own.
    if (!ok || index < 0 || index > 5)
        co_return usage(QStringLiteral("the button number must lie in 1-5, not '%1'").arg(operands[0]));
    if (const auto refusal = DeviceContext::assignmentRefusal(index))
        co_return usage(m_language->t(refusal->textKey));
    // Function names are looked up through the en_US texts whatever language is in use, so a
    // script keeps working when the language changes. Messages to the user still go through the
    // current language.
    const ActionResolver resolver([this](const QString &key) { return m_language->tIn(QStringLiteral("en_US"), key); });
    auto action = resolver.resolve(operands[1]);
    if (!action.ok())
        co_return usage(action.error());
    if (!co_await connect())
        co_return NoDevice;
    DeviceContext &c = *m_context;
    // Also guards keys[index] further down, which is not checked again.
    if (index >= c.mouseKeys().size())
        co_return usage(QStringLiteral("this mouse has no button %1").arg(index));
    const KeyAction chosen = *action;
    const int unansweredBefore = unansweredWrites();
    // Yields either a refusal, which is the user's error, or a task that carries the write and has
    // to be awaited.
    auto assigned = c.assignKey(index, KeyAssignment{c.keyName(chosen), chosen});
    if (const auto *refusal = std::get_if<KeyAssignment::Refusal>(&assigned))
        co_return usage(m_language->t(refusal->textKey));
    // A copy of the buttons as they stand after the assignment, taken before the first suspension.
    // It is the expected state for the read-back, and k refers into it, so later changes in the
    // context affect neither the comparison nor the printed line.
    const QList<MouseKey> keys = c.mouseKeys();
    const MouseKey &k = keys[index];
    Status written = co_await std::move(std::get<QCoro::Task<Status>>(assigned));
    const QList<int> changed{index};
    // The default MouseConfig is only a filler: with no field names the settings are not read
    // back.
    if (!co_await confirmHeld(keys, changed, MouseConfig(), QStringList(), unansweredBefore, written.ok()))
        co_return DeviceError;
    if (!written.ok()) {
        m_err << "kv20ctl: writing the buttons failed: " << written.error() << '\n';
        co_return DeviceError;
    }
    m_out << QStringLiteral("%1  %2  (%3, %4, %5, %6)\n")
                 .arg(index)
                 .arg(TerminalText::escaped(k.keyName))
                 .arg(k.action.type)
                 .arg(k.action.code1)
                 .arg(k.action.code2)
                 .arg(k.action.code3);
    co_return Ok;
}

// Handles the profile subcommands one after another. Each branch returns, so what remains at the
// end is import.
QCoro::Task<int> CtlApp::profile(QStringList operands) {
    // Taken out wherever it stands, before the operands are counted, so it never counts as an
    // argument.
    const bool json = operands.removeAll(QStringLiteral("--json")) > 0;
    const QString sub = operands.value(0);
    // The counts include the subcommand itself: rename NAME NEW is 3. With no operands sub is
    // empty and falls through to -1, which prints the list of subcommands.
    const int expected = sub == QLatin1String("list")     ? 1
                         : sub == QLatin1String("switch") ? 2
                         : sub == QLatin1String("create") ? 2
                         : sub == QLatin1String("rename") ? 3
                         : sub == QLatin1String("export") ? 3
                         : sub == QLatin1String("import") ? 2
                                                          : -1;
    if (expected < 0)
        co_return usage(QStringLiteral(
            "profile takes list, switch NAME, create NAME, rename NAME NEW, export NAME FILE or import FILE"));
    if (operands.size() != expected)
        co_return usage(QStringLiteral("wrong number of arguments for 'profile %1'").arg(sub));

    QByteArray importContent;
    // Read before connecting, so an unreadable or oversized file is reported even with no mouse
    // attached.
    if (sub == QLatin1String("import")) {
        const auto read = RegularFile::read(operands[1], ProfileFile::kMaxFileSize);
        if (!read.ok())
            co_return usage(read.error());
        importContent = read.value();
    }
    if (!co_await connect())
        co_return NoDevice;
    DeviceContext &c = *m_context;
    ProfileStore &store = *c.profile();
    // Accepts the stored name or the name as displayed. All stored names are tried first, so an
    // exact stored name wins over another profile that merely displays the same. The first match
    // counts, and -1 means none.
    auto findProfile = [&](const QString &name) {
        const ProfileList &list = store.profiles();
        for (int i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return i;
        for (int i = 0; i < list.size(); ++i)
            if (displayProfileName(list[i].name) == name)
                return i;
        return -1;
    };

    if (sub == QLatin1String("list")) {
        const ProfileList &list = store.profiles();
        if (json) {
            QStringList items;
            for (const Profile &p : list)
                items << p.toJsonText();
            m_out << jsonArrayText(items) << '\n';
        } else {
            for (int i = 0; i < list.size(); ++i)
                m_out << (list[i].active ? "* " : "  ") << TerminalText::escaped(displayProfileName(list[i].name))
                      << '\n';
        }
        co_return Ok;
    }
    if (sub == QLatin1String("switch")) {
        const int position = findProfile(operands[1]);
        if (position < 0)
            co_return usage(QStringLiteral("no profile named '%1'").arg(TerminalText::escaped(operands[1])));
        // Switching to the profile that is already active sends nothing to the mouse and still
        // succeeds.
        if (!store.profiles()[position].active) {
            // Copied rather than referenced, because the store's list may change while the switch
            // is awaited and the read-back below needs the values that were meant to be sent.
            const Profile chosen = store.profiles()[position];
            const int unansweredBefore = unansweredWrites();
            const Status switched = co_await c.switchProfile(position);
            // Refused before anything was sent (a changed left button, a value beyond its byte):
            // the stored profile is the fault, not the mouse.
            if (switched.failedAs(Failure::Kind::Refused))
                co_return usage(switched.error());
            QList<int> buttons;
            // Limited to the smaller of the profile's button list and the wire's button count, so
            // a short list is not indexed past its end and surplus entries are not expected of the
            // mouse.
            for (int i = 0; i < std::min<int>(int(chosen.mouseKeys.size()), wire::kButtons); ++i)
                buttons.append(i);
            const bool held =
                co_await confirmHeld(chosen.mouseKeys, buttons, chosen.defaultConfig,
                                     ReadBack::carriedFields(chosen.defaultConfig), unansweredBefore, switched.ok());
            // A profile the mouse did not take is not left the active one.
            if (!held)
                co_return DeviceError;
            if (!switched.ok()) {
                m_err << "kv20ctl: switching the profile failed: " << switched.error() << '\n';
                co_return DeviceError;
            }
        }
        m_out << "Active profile: " << TerminalText::escaped(displayProfileName(store.profiles()[position].name))
              << '\n';
        co_return Ok;
    }
    if (sub == QLatin1String("create") || sub == QLatin1String("rename")) {
        const bool create = sub == QLatin1String("create");
        const int position = create ? -1 : findProfile(operands[1]);
        if (!create && position < 0)
            co_return usage(QStringLiteral("no profile named '%1'").arg(TerminalText::escaped(operands[1])));
        // create NAME has the new name at position 1, rename NAME NEW at position 2. For create no
        // lookup is made and position stays -1, unused.
        const QString name = operands[create ? 1 : 2];
        const Status changed = create ? c.createProfile(name) : c.renameProfile(position, name);
        if (changed.failedAs(Failure::Kind::Refused))
            co_return usage(QStringLiteral("%1: %2").arg(changed.error(), TerminalText::escaped(name)));
        // Not saved: the store's failed write is reported on the way out.
        if (!changed.ok())
            co_return DeviceError;
        m_out << m_language->t(create ? QStringLiteral("createSuccess") : QStringLiteral("succeededRename")) << ": "
              << TerminalText::escaped(name) << '\n';
        co_return Ok;
    }
    if (sub == QLatin1String("export")) {
        const int position = findProfile(operands[1]);
        if (position < 0)
            co_return usage(QStringLiteral("no profile named '%1'").arg(TerminalText::escaped(operands[1])));
        const auto exported = c.exportProfile(position);
        QString path = operands[2];
        // Given a directory, the file goes into it under the name the export proposes; any other
        // path is used as it stands.
        if (QFileInfo(path).isDir())
            path = QDir(path).filePath(exported->fileName);
        QString error;
        // The bytes replace an existing file only once they are completely written, so a failure
        // leaves the earlier export intact. The exit status is DeviceError although the mouse is
        // not involved.
        if (!writeFileAtomically(path, exported->text.toUtf8(), &error)) {
            m_err << "kv20ctl: cannot write " << TerminalText::escaped(path) << ": " << error << '\n';
            co_return DeviceError;
        }
        m_out << "Exported to " << TerminalText::escaped(path) << '\n';
        co_return Ok;
    }
    const DeviceContext::ProfileImport imported = c.importProfile(importContent);
    const ProfileFile::ImportResult &result = imported.result;
    if (result.outcome == ProfileFile::ImportOutcome::Empty)
        co_return usage(QStringLiteral("%1 is empty; nothing imported").arg(operands[1]));
    const QString message =
        m_language->t(result.titleKey) +
        (result.descriptionKey.isEmpty() ? QString() : QStringLiteral(": ") + m_language->t(result.descriptionKey));
    // A refused import counts as wrong input, not as a device error. If the result names a
    // specific problem, its translated text with the values filled in follows the general message.
    if (result.outcome != ProfileFile::ImportOutcome::Imported)
        co_return usage(result.problem ? message + QStringLiteral(": ") +
                                             m_language->t(result.problem->textKey(), result.problem->values())
                                       : message);
    m_out << message << ": " << TerminalText::escaped(result.profile.name) << '\n';
    co_return Ok;
}

// Lists the stored macros, uploads a list from a file or from the store, or dumps the mouse's
// macro memory as hex.
QCoro::Task<int> CtlApp::macro(QStringList operands) {
    const bool json = operands.removeAll(QStringLiteral("--json")) > 0;
    const QString sub = operands.value(0);
    if (sub != QLatin1String("list") && sub != QLatin1String("upload") && sub != QLatin1String("dump"))
        co_return usage(QStringLiteral("macro takes list, upload [FILE] or dump"));
    // Only upload may take a file as second operand; the counts include the subcommand.
    if (operands.size() > (sub == QLatin1String("upload") ? 2 : 1))
        co_return usage(QStringLiteral("wrong number of arguments for 'macro %1'").arg(sub));

    std::optional<MacroList> fromFile;
    if (sub == QLatin1String("upload") && operands.size() == 2) {
        const auto content = RegularFile::read(operands[1], ProfileFile::kMaxFileSize);
        if (!content.ok())
            co_return usage(content.error());
        fromFile = macroListFromJsonText(QString::fromUtf8(content.value()));
        if (!fromFile)
            co_return usage(QStringLiteral("%1 is not a JSON list of macros").arg(operands[1]));
        // The encoded image is dropped: encoding here only finds out, before a device is needed,
        // whether the list can be encoded at all. The upload below is handed the list itself.
        auto image = MacroImage::encode(*fromFile);
        if (!image.ok())
            co_return usage(image.error());
    }
    if (!co_await connect())
        co_return NoDevice;
    DeviceContext &c = *m_context;
    if (sub == QLatin1String("list")) {
        const MacroList &list = c.macro()->macroList();
        if (json) {
            m_out << macroListToJsonText(list) << '\n';
        } else {
            for (int i = 0; i < list.size(); ++i)
                m_out << i << "  " << TerminalText::escaped(list[i].name) << "  (" << MacroImage::events(list[i]).size()
                      << " events, mode " << list[i].type << ")\n";
            if (list.isEmpty())
                m_out << "No macros stored for " << c.deviceName() << ".\n";
        }
        co_return Ok;
    }
    if (sub == QLatin1String("upload")) {
        // Without a file the list already stored for this device is sent.
        const MacroList list = fromFile.value_or(c.macro()->macroList());
        // Uploaded and read back as a save in the window does: success only when the mouse holds it.
        const DeviceContext::MacroUpload upload = co_await DeviceContext::uploadMacros(c.connectedMouse(), list);
        switch (upload.outcome) {
        case DeviceContext::MacroUpload::Outcome::Verified:
            break;
        // Shares the exit status of a usage error, since the list was refused; the two outcomes
        // below report DeviceError.
        case DeviceContext::MacroUpload::Outcome::Refused:
            m_err << "kv20ctl: " << upload.detail << '\n';
            co_return Usage;
        case DeviceContext::MacroUpload::Outcome::NotWritten:
            m_err << "kv20ctl: the macros were not written: " << upload.detail << '\n';
            co_return DeviceError;
        case DeviceContext::MacroUpload::Outcome::NotVerified:
            m_err << "kv20ctl: the mouse does not hold the macros as they were sent: " << upload.detail << '\n';
            co_return DeviceError;
        }
        m_out << "Uploaded " << list.size() << " macros (" << MacroImage::eventCount(list) << " events).\n";
        co_return Ok;
    }
    // What arrived is printed first and its length judged afterwards, so an incomplete answer
    // still shows its bytes but ends in DeviceError.
    const QByteArray memory = co_await c.connectedMouse()->getMacroData();
    for (int offset = 0; offset < memory.size(); offset += 16) {
        const QByteArray line = memory.mid(offset, 16);
        QString hex;
        // The cast to quint8 matters: a plain char may be signed, and a byte such as 0xff would
        // otherwise be formatted as a negative number instead of ff.
        for (int i = 0; i < line.size(); ++i)
            hex += QStringLiteral("%1 ").arg(quint8(line[i]), 2, 16, QLatin1Char('0'));
        // The offset is hexadecimal too: the third line starts at byte 32 and is labelled 0020.
        // The last line may hold fewer than 16 bytes.
        m_out << QStringLiteral("%1  %2\n").arg(offset, 4, 16, QLatin1Char('0')).arg(hex.trimmed());
    }
    if (memory.size() < wire::kMacroMemorySize) {
        m_err << "kv20ctl: the mouse answered " << memory.size() << " of " << wire::kMacroMemorySize << " bytes\n";
        co_return DeviceError;
    }
    co_return Ok;
}

// Restores the factory state and compares the mouse with the device definition. The status is kept
// until after the comparison, so that missing values are named before a general failure is
// reported.
QCoro::Task<int> CtlApp::reset() {
    if (!co_await connect())
        co_return NoDevice;
    const int unansweredBefore = unansweredWrites();
    Status restored = co_await m_context->restoreFactorySettings(m_context->connectedMouse());
    // The factory state is the definition's; the mouse has to hold the same. (The context shows
    // what the mouse holds, which after a reset it did not take is not the factory state.)
    const auto &factory = m_context->mouseConfig();
    // Without a configuration in the definition there is nothing to compare with, and the status
    // alone decides.
    if (factory) {
        // A copy, so that setting dpi_flag to the level count alters only the expected values and
        // not the definition held by the context.
        MouseConfig config = factory->config;
        config.dpi_flag = config.dpi_count;
        const QList<int> buttons{0, 1, 2, 3, 4, 5};
        if (!co_await confirmHeld(factory->keys, buttons, config, ReadBack::carriedFields(config), unansweredBefore,
                                  restored.ok()))
            co_return DeviceError;
    }
    if (!restored.ok()) {
        m_err << "kv20ctl: restoring the factory settings failed: " << restored.error() << '\n';
        co_return DeviceError;
    }
    m_out << "Factory settings restored.\n";
    co_return Ok;
}

} // namespace kv20
