#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QFileSystemWatcher;

Q_DECLARE_LOGGING_CATEGORY(lcStorage)

namespace kv20 {

// The per-user key-value store: small texts by key, kept across runs in one JSON object file under
// the user's config directory, shared by every process of the user (the window and any number of
// kv20ctl). Every change is a read-modify-write of the file under an exclusive lock beside it,
// followed by an atomic replace, so processes never undo each other's changes and a crash or a
// full disk leaves the previous content. A file that cannot be parsed is set aside under a new
// name, never overwritten; a file that cannot be opened at all is left alone and not written.
class KeyValueStore : public QObject {
    Q_OBJECT
public:
    using Values = QHash<QString, QString>;

    explicit KeyValueStore(QString filePath, QObject *parent = nullptr);
    ~KeyValueStore() override;

    // The process-wide store in the user's config directory.
    static KeyValueStore &instance();
    // Points the process-wide store at another file (tests, or a portable setup).
    static void setInstancePath(const QString &filePath);
    static QString defaultPath();

    // The text last stored under the key by any process.
    std::optional<QString> value(const QString &key);
    // False when the text could not be written; the value is kept in memory either way.
    bool setValue(const QString &key, const QString &text);
    bool remove(const QString &key);
    // Runs `change` on the texts as they are on disk right now, under the lock, and writes the
    // result when it returns true. `change` is called exactly once, on the in-memory texts when the
    // file cannot be used. False when a wanted write did not reach the disk.
    bool update(const std::function<bool(Values &)> &change);

    // How long a change waits for another process's change to finish before it counts as not
    // saved: a frame on the thread that draws the window, seconds elsewhere.
    void setLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }
    std::chrono::milliseconds lockWait() const { return m_lockWait; }

    // A read-only store never touches the file: changes stay in memory and count as done.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Follows the file from now on: keys that another process changes are announced by valueChanged.
    void watchForChanges();

    QString filePath() const { return m_path; }
    // Where an unreadable file (or one with members that are not texts) was kept, if it was.
    QString setAsidePath();
    // Why the last failed write failed, and whether any write of this process failed.
    QString lastError() const { return m_lastError; }
    bool hasFailedWrite() const { return m_failedWrite; }

signals:
    // Another process changed (or removed) the text under this key.
    void valueChanged(const QString &key);
    // A change could not be saved; the reason names the file and the cause.
    void writeFailed(const QString &reason);

private:
    struct FileState {
        qint64 size = -1;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        bool operator==(const FileState &) const = default;
    };
    enum class Read { Ok, Missing, Damaged, CannotOpen };
    struct ReadResult {
        Read status = Read::Missing;
        Values values;
        bool hasNonText = false;
        QString problem;
    };

    void ensureLoaded();
    ReadResult readFile() const;
    FileState currentState() const;
    void setAside(const QString &problem, bool keepOriginal);
    void adopt(const Values &diskValues);
    Values withPending(Values values) const;
    void refresh();
    void removeLeftoverTemporaries();
    bool fail(const QString &reason);
    void remember(const Values &before, const Values &after);
    bool keepInMemory(const std::function<bool(Values &)> &change, const QString &reason);

    QString m_path;
    QString m_setAside;
    QString m_lastError;
    Values m_values;
    // Changes this process made that did not reach the disk: the text, or nothing for a removal.
    QHash<QString, std::optional<QString>> m_pending;
    FileState m_seen;
    bool m_loaded = false;
    bool m_readOnly = false;
    bool m_usable = true;
    bool m_failedWrite = false;
    bool m_cleaned = false;
    std::chrono::milliseconds m_lockWait;
    QFileSystemWatcher *m_watcher = nullptr;
};

} // namespace kv20
