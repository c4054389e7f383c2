#include "shell/SingleInstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv20 {

Q_LOGGING_CATEGORY(lcSingleInstance, "kv20.shell")

namespace {
QByteArray handOverLine(const QStringList &arguments, const QString &workingDirectory) {
    const QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                              {QStringLiteral("cwd"), workingDirectory}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

QString userName(uid_t uid) {
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name[0] != '\0')
        return QFile::decodeName(found->pw_name);
    return QString::number(uid);
}

// Empty when the directory is this user's own, closed to everyone else; otherwise why not. lstat:
// a symbolic link is refused, wherever it points, since whoever may change it chooses the target.
QString ownPrivateDirectoryProblem(const QString &directory) {
    struct stat status {};
    if (::lstat(QFile::encodeName(directory).constData(), &status) != 0)
        return QStringLiteral("%1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(directory);
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a directory").arg(directory);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to user %2").arg(directory).arg(status.st_uid);
    if ((status.st_mode & 07777) != 0700)
        return QStringLiteral("%1 has mode %2, not 0700")
            .arg(directory)
            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}
} // namespace

SingleInstance::SingleInstance(const QString &applicationId, QObject *parent)
    : QObject(parent), m_name(socketPathFor(applicationId, &m_problem)), m_owner(::geteuid()) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPathFor(const QString &applicationId, QString *problem) {
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty()) {
        directory = QDir(QDir::tempPath()).filePath(QStringLiteral("runtime-") + userName(::geteuid()));
        // Made here when missing; when it exists, whoever made it must have been this user.
        ::mkdir(QFile::encodeName(directory).constData(), 0700);
    }
    const QString why = ownPrivateDirectoryProblem(directory);
    if (problem)
        *problem = why;
    if (!why.isEmpty())
        return {};
    return QDir(directory).filePath(applicationId + QLatin1Char('-') + QString::number(::geteuid()));
}

bool SingleInstance::peerIsOwner(const QLocalSocket &socket) const {
    // The kernel records who called listen() or connect(); a socket file can be renamed or
    // planted, its peer's credentials cannot.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = int(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    return credentials.uid == m_owner;
}

bool SingleInstance::handOverToRunningCopy(const QStringList &arguments, const QString &workingDirectory) {
    if (!isAvailable())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(500))
        return false;
    if (!peerIsOwner(socket)) {
        qCWarning(lcSingleInstance).noquote()
            << "the socket" << m_name << "is held by another user; starting without handing over";
        socket.abort();
        return false;
    }
    QByteArray line = handOverLine(arguments, workingDirectory);
    // The window still comes back without arguments too long for the running copy to take.
    if (line.size() > kMaxMessageBytes)
        line = handOverLine({}, workingDirectory);
    socket.write(line);
    socket.waitForBytesWritten(1000);
    // Wait for the first copy to take it, so that its window is up before this copy ends.
    if (socket.waitForReadyRead(1000))
        return socket.readLine().startsWith("ok");
    // Closed without an answer: the running copy refused it. Still open: it is busy and will
    // read the hand-over when it gets to it.
    return socket.state() == QLocalSocket::ConnectedState;
}

bool SingleInstance::listen() {
    if (!isAvailable())
        return false;
    m_server = std::make_unique<QLocalServer>();
    // Only this user may connect: the socket carries arguments into the running copy.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A copy that crashed leaves its socket file behind; nobody answered on it above.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    return true;
}

void SingleInstance::accept(QLocalSocket *socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsOwner(*socket)) {
        qCWarning(lcSingleInstance) << "refused a hand-over from another user";
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Bounded: a peer that never ends its line fills this buffer and is cut off below.
    socket->setReadBufferSize(kMaxMessageBytes);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() >= kMaxMessageBytes) {
                qCWarning(lcSingleInstance) << "dropped a hand-over longer than" << kMaxMessageBytes << "bytes";
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        const QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
        QStringList arguments;
        for (const QJsonValue &v : message.value(QLatin1String("arguments")).toArray())
            arguments.append(v.toString());
        socket->write("ok\n");
        socket->flush();
        emit secondStart(arguments, message.value(QLatin1String("cwd")).toString());
    });
}

} // namespace kv20
