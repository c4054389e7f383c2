#include "storage/KeyValueStore.h"

#include "common/AtomicFile.h"
#include "storage/StoreLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <memory>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcStorage, "kv20.storage")

namespace kv20 {

namespace {
// Texts are small; anything past this is not a store this program wrote.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
// A writer holds the lock for the few milliseconds of one write; a lock held longer than this
// belongs to a hung process. A lock of a process that is gone is free at once.
constexpr std::chrono::milliseconds kLockWait{10000};
// The thread that draws a window waits no longer than one frame at 60 Hz; a change that does not
// get the lock by then is not saved, as on a full disk.
constexpr std::chrono::milliseconds kFrameLockWait{16};

std::chrono::milliseconds defaultLockWait() {
    const QCoreApplication *app = QCoreApplication::instance();
    const bool drawsWindows = app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread();
    return drawsWindows ? kFrameLockWait : kLockWait;
}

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

void KeyValueStore::setInstancePath(const QString &filePath) {
    instancePtr() = std::make_unique<KeyValueStore>(filePath);
}

KeyValueStore::KeyValueStore(QString filePath, QObject *parent)
    : QObject(parent), m_path(std::move(filePath)), m_lockWait(defaultLockWait()) {}

KeyValueStore::~KeyValueStore() = default;

KeyValueStore::FileState KeyValueStore::currentState() const {
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}

KeyValueStore::ReadResult KeyValueStore::readFile() const {
    ReadResult result;
    QFile file(m_path);
    if (!file.exists())
        return result;
    if (file.size() > kMaxFileSize) {
        result.status = Read::Damaged;
        result.problem = QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileSize);
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = Read::CannotOpen;
        result.problem = file.errorString();
        return result;
    }
    // Read what the file holds, not the limit: a buffer as large as the limit would be taken (and
    // given back) on every read of a store of a few kilobytes.
    const QByteArray content = file.readAll();
    if (content.size() > kMaxFileSize) {
        result.status = Read::Damaged;
        result.problem = QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileSize);
        return result;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (!doc.isObject()) {
        result.status = Read::Damaged;
        result.problem = doc.isNull() ? error.errorString() : QStringLiteral("not a JSON object");
        return result;
    }
    result.status = Read::Ok;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            result.values.insert(it.key(), it.value().toString());
        else
            result.hasNonText = true;
    }
    return result;
}

void KeyValueStore::ensureLoaded() {
    if (m_loaded)
        return;
    m_loaded = true;
    const FileState state = currentState();
    ReadResult read = readFile();
    switch (read.status) {
    case Read::Missing:
        return;
    case Read::CannotOpen:
        // Unreadable now (permissions) is not corrupt: leave the file where it is, and do not
        // write either, since a write would replace its unread texts with this session's alone.
        qCWarning(lcStorage).noquote() << "Cannot read the settings store" << m_path << ":" << read.problem
                                       << "; changes will not be saved this session";
        m_usable = false;
        return;
    case Read::Damaged:
        if (m_readOnly) {
            qCWarning(lcStorage).noquote()
                << "The settings store" << m_path << "could not be read (" + read.problem + ")";
            return;
        }
        setAside(read.problem, false);
        return;
    case Read::Ok:
        m_values = read.values;
        m_seen = state;
        if (read.hasNonText && !m_readOnly) {
            // Members that are not texts were not written by this program; keep the whole file
            // for the user once, then go on with its texts.
            setAside(QStringLiteral("members that are not texts"), true);
            update([](Values &) { return true; });
        }
        return;
    }
}

void KeyValueStore::setAside(const QString &problem, bool keepOriginal) {
    const QString aside = m_path + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = aside;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = aside + QStringLiteral("-%1").arg(n);
    const bool kept = keepOriginal ? QFile::copy(m_path, target) : QFile::rename(m_path, target);
    if (kept) {
        m_setAside = target;
        qCWarning(lcStorage).noquote() << "The settings store" << m_path
                                       << "could not be read (" + problem + "); it was kept as" << target
                                       << (keepOriginal ? "and its texts are used" : "and a new store was started");
    } else if (!keepOriginal) {
        qCWarning(lcStorage).noquote() << "The settings store" << m_path
                                       << "could not be read (" + problem +
                                              ") nor set aside; changes will not be saved this session";
        m_usable = false;
    }
}

QString KeyValueStore::setAsidePath() {
    ensureLoaded();
    return m_setAside;
}

KeyValueStore::Values KeyValueStore::withPending(Values values) const {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it.value())
            values.insert(it.key(), *it.value());
        else
            values.remove(it.key());
    }
    return values;
}

void KeyValueStore::adopt(const Values &diskValues) {
    const Values values = withPending(diskValues);
    QStringList changed;
    for (auto it = values.begin(); it != values.end(); ++it) {
        auto mine = m_values.constFind(it.key());
        if (mine == m_values.cend() || mine.value() != it.value())
            changed.append(it.key());
    }
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        if (!values.contains(it.key()))
            changed.append(it.key());
    m_values = values;
    if (changed.isEmpty())
        return;
    // Announced from the event loop: a listener that reads or writes the store in response must
    // not run inside the operation that noticed the change.
    QMetaObject::invokeMethod(
        this,
        [this, changed] {
            for (const QString &key : changed)
                emit valueChanged(key);
        },
        Qt::QueuedConnection);
}

void KeyValueStore::refresh() {
    ensureLoaded();
    if (!m_usable)
        return;
    const FileState state = currentState();
    if (state == m_seen)
        return;
    const ReadResult read = readFile();
    if (read.status == Read::Ok || read.status == Read::Missing) {
        m_seen = state;
        adopt(read.values);
    }
    // A damaged or unopenable file is not what another writer leaves behind; keep the texts known
    // so far and let the next change deal with it under the lock.
}

std::optional<QString> KeyValueStore::value(const QString &key) {
    refresh();
    auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it.value();
}

bool KeyValueStore::setValue(const QString &key, const QString &text) {
    return update([&](Values &values) {
        auto it = values.constFind(key);
        if (it != values.cend() && it.value() == text)
            return false;
        values.insert(key, text);
        return true;
    });
}

bool KeyValueStore::remove(const QString &key) {
    return update([&](Values &values) { return values.remove(key) > 0; });
}

bool KeyValueStore::fail(const QString &reason) {
    m_lastError = reason;
    m_failedWrite = true;
    qCWarning(lcStorage).noquote() << "Cannot write the settings store" << m_path << ":" << reason;
    emit writeFailed(reason);
    return false;
}

void KeyValueStore::removeLeftoverTemporaries() {
    if (m_cleaned)
        return;
    m_cleaned = true;
    // An atomic write that was killed midway leaves its temporary file ("store.json.AbC123").
    // Only a writer holding the lock can be writing one, and that is this process now.
    const QFileInfo info(m_path);
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                     QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    QDir dir = info.absoluteDir();
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        if (pattern.match(name).hasMatch() && dir.remove(name))
            qCInfo(lcStorage).noquote() << "Removed the unfinished write" << dir.filePath(name);
}

void KeyValueStore::remember(const Values &before, const Values &after) {
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            m_pending.insert(it.key(), it.value());
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            m_pending.insert(it.key(), std::nullopt);
}

bool KeyValueStore::keepInMemory(const std::function<bool(Values &)> &change, const QString &reason) {
    Values values = m_values;
    if (!change(values))
        return true;
    if (m_readOnly) {
        m_values = values;
        return true;
    }
    remember(m_values, values);
    m_values = values;
    return fail(reason);
}

bool KeyValueStore::update(const std::function<bool(Values &)> &change) {
    ensureLoaded();
    if (m_readOnly || !m_usable)
        return keepInMemory(change, QStringLiteral("the file could not be read, so it is not written over"));

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    StoreLock lock(m_path + QStringLiteral(".lock"));
    switch (lock.acquire(m_lockWait)) {
    case StoreLock::Outcome::Held:
        break;
    case StoreLock::Outcome::Busy:
        return keepInMemory(change, QStringLiteral("another process holds %1.lock").arg(m_path));
    case StoreLock::Outcome::Failed:
        return keepInMemory(change, lock.error());
    }
    removeLeftoverTemporaries();

    // What is on disk now is the base of the change, so that what another process stored since
    // this one last looked is kept.
    const FileState before = currentState();
    ReadResult read = readFile();
    if (read.status == Read::Damaged) {
        setAside(read.problem, false);
        read = ReadResult{};
    } else if (read.status == Read::CannotOpen) {
        m_usable = false;
        return keepInMemory(change, read.problem);
    }
    if (before != m_seen) {
        m_seen = before;
        adopt(read.values);
    }

    // Changes that could not be saved before are saved with this one.
    Values values = withPending(read.values);
    if (!change(values) && !read.hasNonText && m_pending.isEmpty())
        return true;
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    QString error;
    const bool written = writeFileAtomically(m_path, QJsonDocument(object).toJson(QJsonDocument::Indented), &error);
    // The session goes on with the change either way; only the file keeps its old content.
    m_values = values;
    if (!written) {
        remember(read.values, values);
        return fail(error);
    }
    m_pending.clear();
    m_seen = currentState();
    return true;
}

void KeyValueStore::watchForChanges() {
    if (m_watcher)
        return;
    ensureLoaded();
    m_watcher = new QFileSystemWatcher(this);
    const QString dir = QFileInfo(m_path).absolutePath();
    QDir().mkpath(dir);
    auto follow = [this] {
        // An atomic replace drops the watch on the old file; watch the new one.
        if (QFileInfo::exists(m_path) && !m_watcher->files().contains(m_path))
            m_watcher->addPath(m_path);
        refresh();
    };
    m_watcher->addPath(dir);
    if (QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, follow);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, follow);
}

} // namespace kv20
