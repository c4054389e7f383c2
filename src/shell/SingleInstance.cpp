#include "shell/SingleInstance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace kv20 {

SingleInstance::SingleInstance(const QString &applicationId, QObject *parent)
    : QObject(parent), m_name(applicationId + QStringLiteral("-") + QString::number(::getuid())) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningCopy(const QStringList &arguments, const QString &workingDirectory) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(500))
        return false;
    const QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                              {QStringLiteral("cwd"), workingDirectory}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    socket.waitForBytesWritten(1000);
    // Wait for the first copy to take it, so that its window is up before this copy ends.
    socket.waitForReadyRead(1000);
    socket.disconnectFromServer();
    return true;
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
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
                QStringList arguments;
                for (const QJsonValue &v : message.value(QLatin1String("arguments")).toArray())
                    arguments.append(v.toString());
                socket->write("ok\n");
                socket->flush();
                emit secondStart(arguments, message.value(QLatin1String("cwd")).toString());
            });
        }
    });
    return true;
}

} // namespace kv20
