#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace kv20 {

// One running copy per user: the first copy listens on a local socket named after the
// application identifier and the user; a later start hands its arguments and working directory
// over and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &applicationId, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy took the hand-over (this copy should end with code 0).
    bool handOverToRunningCopy(const QStringList &arguments, const QString &workingDirectory);
    // Starts listening; false when the socket could not be created.
    bool listen();
    QString serverName() const { return m_name; }

signals:
    void secondStart(const QStringList &arguments, const QString &workingDirectory);

private:
    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace kv20
