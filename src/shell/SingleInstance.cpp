#include "shell/SingleInstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace kv20 {

Q_LOGGING_CATEGORY(lcSingleInstance, "kv20.shell")

namespace {
QByteArray handOverLine(const QStringList &arguments, const QString &workingDirectory) {
    const QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                              {QStringLiteral("cwd"), workingDirectory}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}
} // namespace

SingleInstance::SingleInstance(const QString &applicationId, QObject *parent)
    : QObject(parent), m_name(socketPathFor(applicationId)), m_owner(::geteuid()) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPathFor(const QString &applicationId) {
    // Qt checks that the runtime directory belongs to this user and is closed to everyone else;
    // when XDG_RUNTIME_DIR is unset it makes such a directory of its own under the temporary one.
    QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty())
        directory = QDir::tempPath();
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
