#include "storage/KeyValueStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

Q_LOGGING_CATEGORY(lcStorage, "kv20.storage")

namespace kv20 {

namespace {
// Texts are small; anything past this is not a store this program wrote.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

std::unique_ptr<KeyValueStore> &instancePtr() {
    static std::unique_ptr<KeyValueStore> store;
    return store;
}
} // namespace

QString KeyValueStore::defaultPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/kv20/store.json");
}

KeyValueStore &KeyValueStore::instance() {
    auto &store = instancePtr();
    if (!store)
        store = std::make_unique<KeyValueStore>(defaultPath());
    return *store;
}

void KeyValueStore::setInstancePath(const QString &filePath) { instancePtr() = std::make_unique<KeyValueStore>(filePath); }

KeyValueStore::KeyValueStore(QString filePath) : m_path(std::move(filePath)) { load(); }

void KeyValueStore::load() {
    QFile file(m_path);
    if (!file.exists())
        return;
    QString problem;
    if (file.size() > kMaxFileSize) {
        problem = QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileSize);
    } else if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable now (permissions) is not corrupt: leave the file where it is, and do not
        // write either, since a write would replace its unread texts with this session's alone.
        qCWarning(lcStorage).noquote() << "Cannot read the settings store" << m_path << ":" << file.errorString()
                                       << "; changes will not be saved this session";
        m_path.clear();
        return;
    } else {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        if (!doc.isObject()) {
            problem = doc.isNull() ? error.errorString() : QStringLiteral("not a JSON object");
        } else {
            const QJsonObject object = doc.object();
            for (auto it = object.begin(); it != object.end(); ++it)
                if (it.value().isString())
                    m_values.insert(it.key(), it.value().toString());
            return;
        }
    }
    // Keep the damaged file for the user and start afresh beside it.
    const QString aside =
        m_path + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = aside;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = aside + QStringLiteral("-%1").arg(n);
    if (QFile::rename(m_path, target)) {
        m_setAside = target;
        qCWarning(lcStorage).noquote() << "The settings store" << m_path << "could not be read (" + problem +
                                              "); it was kept as" << target << "and a new store was started";
    } else {
        qCWarning(lcStorage).noquote() << "The settings store" << m_path << "could not be read (" + problem +
                                              ") nor set aside; changes will not be saved this session";
        m_path.clear();
    }
}

std::optional<QString> KeyValueStore::value(const QString &key) const {
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it.value();
}

bool KeyValueStore::setValue(const QString &key, const QString &text) {
    m_values.insert(key, text);
    return save();
}

bool KeyValueStore::remove(const QString &key) {
    if (!m_values.remove(key))
        return true;
    return save();
}

bool KeyValueStore::save() {
    if (m_path.isEmpty())
        return false;
    QJsonObject object;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        object.insert(it.key(), it.value());
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStorage).noquote() << "Cannot write the settings store" << m_path << ":" << file.errorString();
        return false;
    }
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcStorage).noquote() << "Cannot write the settings store" << m_path << ":" << file.errorString();
        return false;
    }
    return true;
}

} // namespace kv20
