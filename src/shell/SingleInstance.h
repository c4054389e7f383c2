#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace kv20 {

// One running copy per user and desktop session: the first copy listens on a local socket in the
// session's runtime directory; a later start hands its arguments and working directory over and
// ends. Both ends check that the other end runs as the same user before anything is passed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // A hand-over is one line of JSON; a peer that sends more without a line end is cut off.
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;

    explicit SingleInstance(const QString &applicationId, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's full path in the runtime directory of the session (XDG_RUNTIME_DIR), or where
    // there is none in "runtime-<user>" under the temporary directory (made if missing). Only a
    // directory of this user that nobody else may enter or write is used: in any other, another
    // local user could take the name first or replace the socket. Empty when there is no such
    // directory; `problem` then says why.
    static QString socketPathFor(const QString &applicationId, QString *problem = nullptr);

    // False when there is no safe place for the socket: then there is no hand-over and no listening,
    // and every start runs a copy of its own.
    bool isAvailable() const { return !m_name.isEmpty(); }
    QString unavailableReason() const { return m_problem; }

    // True when another copy of this user took the hand-over (this copy should end with code 0).
    // A listener of another user gets nothing, and this copy starts as if none were running.
    bool handOverToRunningCopy(const QStringList &arguments, const QString &workingDirectory);
    // Starts listening; false when the socket could not be created.
    bool listen();
    QString serverName() const { return m_name; }

    // The user whose copies may hand over to each other: the effective user unless a test sets
    // another one.
    void setOwner(uid_t uid) { m_owner = uid; }
    uid_t owner() const { return m_owner; }

signals:
    void secondStart(const QStringList &arguments, const QString &workingDirectory);

private:
    void accept(QLocalSocket *socket);
    bool peerIsOwner(const QLocalSocket &socket) const;

    QString m_problem;
    QString m_name;
    uid_t m_owner;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace kv20
