#include "cli/ActionResolver.h"
#include "cli/CtlApp.h"

#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "profiles/ProfileFile.h"
#include "protocol/MacroImage.h"

#include "common/JsonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kv20 {

namespace {

struct Assignment {
    QString field;
    int value;
};

// The range each settings field may take; DPI values follow the product's slider limits.
std::pair<int, int> fieldRange(const QString &field, const QJsonObject &dpiInfo) {
    if (field.startsWith(QLatin1String("dpi")) && field.endsWith(QLatin1String("_value")))
        return {dpiInfo.value(QLatin1String("min")).toInt(50), dpiInfo.value(QLatin1String("max")).toInt(50000)};
    if (field == QLatin1String("report_rate"))
        return {0, 3};
    if (field == QLatin1String("dpi_index"))
        return {0, 5};
    if (field == QLatin1String("dpi_count") || field == QLatin1String("dpi_flag"))
        return {1, 6};
    if (field == QLatin1String("wakeup_flag") || field == QLatin1String("move_light_flag"))
        return {0, 15};
    return {0, 255};
}

QByteArray readSmallFile(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    if (file.size() > ProfileFile::kMaxFileSize) {
        *error = QStringLiteral("%1 is larger than 1 MiB").arg(path);
        return {};
    }
    return file.readAll();
}

} // namespace

QCoro::Task<int> CtlApp::set(QStringList operands) {
    if (operands.isEmpty())
        co_return usage(QStringLiteral("set needs FIELD=VALUE, e.g. 'set report_rate=2'"));
    QList<Assignment> assignments;
    for (const QString &operand : operands) {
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
            co_return usage(QStringLiteral("unknown settings field '%1'; the fields are: %2").arg(field, names.join(QStringLiteral(", "))));
        }
        assignments.append({field, value});
    }
    if (!co_await connect())
        co_return NoDevice;
    DeviceContext &c = *m_context;
    for (const auto &a : assignments) {
        const auto [low, high] = fieldRange(a.field, c.mouseDPIInfo());
        if (a.value < low || a.value > high)
            co_return usage(QStringLiteral("%1 must lie in %2-%3, not %4").arg(a.field).arg(low).arg(high).arg(a.value));
    }
    MouseConfig config = c.mouseConfigInfo().value_or(c.profile()->currentProfile().defaultConfig);
    for (const auto &a : assignments)
        *config.field(a.field) = a.value;
    if (config.dpi_index && config.dpi_count && *config.dpi_index >= *config.dpi_count)
        co_return usage(QStringLiteral("dpi_index %1 is not one of the %2 levels in use (0-%3)")
                            .arg(*config.dpi_index)
                            .arg(*config.dpi_count)
                            .arg(*config.dpi_count - 1));
    c.setMouseConfigInfo(config);
    c.profile()->updateMouseConfig(c.profileIndex(), config);
    Status written = co_await c.connectedMouse()->setMouseConfigData(config);
    if (!written.ok()) {
        m_err << "kv20ctl: writing the settings failed: " << written.error() << '\n';
        co_return DeviceError;
    }
    m_out << config.toJsonText() << '\n';
    co_return Ok;
}

QCoro::Task<int> CtlApp::key(QStringList operands) {
    if (operands.size() != 2)
        co_return usage(QStringLiteral("key needs a button number and a function, e.g. \"key 5 'Volume +'\""));
    bool ok = false;
    const int index = operands[0].toInt(&ok);
    if (!ok || index < 0 || index > 5)
        co_return usage(QStringLiteral("the button number must lie in 1-5, not '%1'").arg(operands[0]));
    if (index == 0)
        co_return usage(m_language->t(QStringLiteral("leftBtnNoChange")));
    const ActionResolver resolver([this](const QString &key) { return m_language->tIn(QStringLiteral("en_US"), key); });
    auto action = resolver.resolve(operands[1]);
    if (!action.ok())
        co_return usage(action.error());
    if (!co_await connect())
        co_return NoDevice;
    DeviceContext &c = *m_context;
    QList<MouseKey> keys = c.mouseKeys();
    if (index >= keys.size())
        co_return usage(QStringLiteral("this mouse has no button %1").arg(index));
    const TranslateFn translate = [this](const QString &key) { return m_language->t(key); };
    MouseKey &k = keys[index];
    k.type = action->type;
    k.code1 = action->code1;
    k.code2 = action->code2;
    k.code3 = action->code3;
    k.keyName = keyActionName(systemNamesList(translate), k.type, k.code1, k.code2, k.code3, translate);
    if (k.type == 112 && k.code1 < c.macro()->macroList().size())
        k.keyName = c.macro()->macroList().at(k.code1).name;
    c.setMouseKeys(keys);
    c.profile()->updateMouseKeys(c.profileIndex(), keys);
    Status written = co_await c.connectedMouse()->setMouseKeys(keys);
    if (!written.ok()) {
        m_err << "kv20ctl: writing the buttons failed: " << written.error() << '\n';
        co_return DeviceError;
    }
    m_out << QStringLiteral("%1  %2  (%3, %4, %5, %6)\n")
                 .arg(index)
                 .arg(k.keyName)
                 .arg(k.type)
                 .arg(k.code1)
                 .arg(k.code2)
                 .arg(k.code3);
    co_return Ok;
}

QCoro::Task<int> CtlApp::profile(QStringList operands) {
    const bool json = operands.removeAll(QStringLiteral("--json")) > 0;
    const QString sub = operands.value(0);
    const int expected = sub == QLatin1String("list") ? 1 : sub == QLatin1String("switch") ? 2
                       : sub == QLatin1String("export")                                   ? 3
                       : sub == QLatin1String("import")                                   ? 2
                                                                                          : -1;
    if (expected < 0)
        co_return usage(QStringLiteral("profile takes list, switch NAME, export NAME FILE or import FILE"));
    if (operands.size() != expected)
        co_return usage(QStringLiteral("wrong number of arguments for 'profile %1'").arg(sub));

    QByteArray importContent;
    if (sub == QLatin1String("import")) {
        QString error;
        importContent = readSmallFile(operands[1], &error);
        if (!error.isEmpty())
            co_return usage(error);
    }
    if (!co_await connect())
        co_return NoDevice;
    DeviceContext &c = *m_context;
    ProfileStore &store = *c.profile();
    auto findProfile = [&](const QString &name) {
        const ProfileList &list = store.profiles();
        for (int i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return i;
        for (int i = 0; i < list.size(); ++i)
            if (displayKeyName(list[i].name) == name)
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
                m_out << (list[i].active ? "* " : "  ") << displayKeyName(list[i].name) << '\n';
        }
        co_return Ok;
    }
    if (sub == QLatin1String("switch")) {
        const int position = findProfile(operands[1]);
        if (position < 0)
            co_return usage(QStringLiteral("no profile named '%1'").arg(operands[1]));
        if (!store.profiles()[position].active) {
            c.setProfileIndex(position);
            store.activeProfile(position);
            const Profile chosen = store.profiles()[position];
            Status keys = co_await c.connectedMouse()->setMouseKeys(chosen.mouseKeys);
            Status settings = co_await c.connectedMouse()->setMouseConfigData(chosen.defaultConfig);
            c.loadCustomProfile(chosen);
            if (!keys.ok() || !settings.ok()) {
                m_err << "kv20ctl: the profile is active but writing it failed: " << keys.error() << settings.error() << '\n';
                co_return DeviceError;
            }
        }
        m_out << "Active profile: " << displayKeyName(store.profiles()[position].name) << '\n';
        co_return Ok;
    }
    if (sub == QLatin1String("export")) {
        const int position = findProfile(operands[1]);
        if (position < 0)
            co_return usage(QStringLiteral("no profile named '%1'").arg(operands[1]));
        QString path = operands[2];
        if (QFileInfo(path).isDir())
            path = QDir(path).filePath(ProfileFile::exportFileName(displayKeyName(store.profiles()[position].name)));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(ProfileFile::exportText(c.deviceName(), store.profiles()[position]).toUtf8()) < 0 ||
            !file.commit())
            co_return usage(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        m_out << "Exported to " << path << '\n';
        co_return Ok;
    }
    const auto result = ProfileFile::parseImport(importContent, c.deviceName(), store.profiles());
    if (result.outcome == ProfileFile::ImportOutcome::Empty)
        co_return usage(QStringLiteral("%1 is empty; nothing imported").arg(operands[1]));
    const QString message = m_language->t(result.titleKey) +
                            (result.descriptionKey.isEmpty() ? QString() : QStringLiteral(": ") + m_language->t(result.descriptionKey));
    if (result.outcome != ProfileFile::ImportOutcome::Imported)
        co_return usage(message);
    ProfileList list = store.profiles();
    list.append(result.profile);
    store.setProfiles(list);
    m_out << message << ": " << result.profile.name << '\n';
    co_return Ok;
}

QCoro::Task<int> CtlApp::macro(QStringList operands) {
    const bool json = operands.removeAll(QStringLiteral("--json")) > 0;
    const QString sub = operands.value(0);
    if (sub != QLatin1String("list") && sub != QLatin1String("upload") && sub != QLatin1String("dump"))
        co_return usage(QStringLiteral("macro takes list, upload [FILE] or dump"));
    if (operands.size() > (sub == QLatin1String("upload") ? 2 : 1))
        co_return usage(QStringLiteral("wrong number of arguments for 'macro %1'").arg(sub));

    std::optional<MacroList> fromFile;
    if (sub == QLatin1String("upload") && operands.size() == 2) {
        QString error;
        const QByteArray content = readSmallFile(operands[1], &error);
        if (!error.isEmpty())
            co_return usage(error);
        fromFile = macroListFromJsonText(QString::fromUtf8(content));
        if (!fromFile)
            co_return usage(QStringLiteral("%1 is not a JSON list of macros").arg(operands[1]));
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
                m_out << i << "  " << list[i].name << "  (" << MacroImage::events(list[i]).size() << " events, mode "
                      << list[i].type << ")\n";
            if (list.isEmpty())
                m_out << "No macros stored for " << c.deviceName() << ".\n";
        }
        co_return Ok;
    }
    if (sub == QLatin1String("upload")) {
        const MacroList list = fromFile.value_or(c.macro()->macroList());
        Status written = co_await c.connectedMouse()->setMacro(list);
        if (!written.ok()) {
            m_err << "kv20ctl: " << written.error() << '\n';
            co_return written.error().startsWith(QLatin1String("The ")) ? Usage : DeviceError;
        }
        m_out << "Uploaded " << list.size() << " macros (" << MacroImage::eventCount(list) << " events).\n";
        co_return Ok;
    }
    const QByteArray memory = co_await c.connectedMouse()->getMacroData();
    for (int offset = 0; offset < memory.size(); offset += 16) {
        const QByteArray line = memory.mid(offset, 16);
        QString hex;
        for (int i = 0; i < line.size(); ++i)
            hex += QStringLiteral("%1 ").arg(quint8(line[i]), 2, 16, QLatin1Char('0'));
        m_out << QStringLiteral("%1  %2\n").arg(offset, 4, 16, QLatin1Char('0')).arg(hex.trimmed());
    }
    if (memory.size() < 4096) {
        m_err << "kv20ctl: the mouse answered " << memory.size() << " of 4096 bytes\n";
        co_return DeviceError;
    }
    co_return Ok;
}

QCoro::Task<int> CtlApp::reset() {
    if (!co_await connect())
        co_return NoDevice;
    Status restored = co_await m_context->restoreFactorySettings(m_context->connectedMouse());
    if (!restored.ok()) {
        m_err << "kv20ctl: restoring the factory settings failed: " << restored.error() << '\n';
        co_return DeviceError;
    }
    m_out << "Factory settings restored.\n";
    co_return Ok;
}

} // namespace kv20
