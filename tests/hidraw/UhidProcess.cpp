/*
 * Runs the device program as a child process and talks to it in lines of text: one command goes to
 * its standard input, one answer comes back on its standard output. start() must succeed before
 * commands are of use, since it consumes the "ready" line that precedes the answers. command()
 * carries the later exchanges, with tell(), state() and stop() built on it, and readLine() keeps
 * surplus output in a shared buffer for the next call.
 */
#include "UhidProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>

namespace kv20::test {

namespace {
// Limits each single wait, not a whole call: stop() can go through several of them in a row.
constexpr int kAnswerTimeoutMs = 20000;
} // namespace

UhidProcess::UhidProcess(QString kind, QString uniq) : m_kind(std::move(kind)), m_uniq(std::move(uniq)) {
    // The program's error output goes straight to the test's own, which leaves standard output to
    // the answers.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

UhidProcess::~UhidProcess() {
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

QString UhidProcess::program() {
    const QString configured = qEnvironmentVariable("KV20_UHID_MOUSE");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("uhid_mouse"));
}

bool UhidProcess::start() {
    m_process.start(program(), {QStringLiteral("--kind"), m_kind, QStringLiteral("--uniq"), m_uniq});
    if (!m_process.waitForStarted(kAnswerTimeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program(), m_process.errorString());
        return false;
    }
    const auto line = readLine(kAnswerTimeoutMs);
    if (!line || !line->startsWith(QLatin1String("ready /dev/hidraw"))) {
        m_error = QStringLiteral("the %1 device did not become ready: %2")
                      .arg(m_kind, line.value_or(QStringLiteral("no answer")));
        return false;
    }
    // Drops the six characters of "ready ", so "ready /dev/hidraw3" gives "/dev/hidraw3".
    m_node = line->mid(6);
    return true;
}

// True means the program was not running, or said "bye" and ended by itself; one that had to be
// killed gives false.
bool UhidProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return true;
    const auto bye = command(QStringLiteral("quit"));
    const bool ended = m_process.waitForFinished(kAnswerTimeoutMs);
    if (!ended)
        m_process.kill();
    // Collects the process after a kill; when it has already ended this returns at once.
    m_process.waitForFinished(kAnswerTimeoutMs);
    return ended && bye == QLatin1String("bye");
}

// Takes one line without its line feed. Bytes after it stay in m_buffer, and a partial line stays
// there too when time runs out or the program has ended.
std::optional<QString> UhidProcess::readLine(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            return line;
        }
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return std::nullopt;
        // The deadline can pass after the check above, so the wait is kept to at least one
        // millisecond.
        if (m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            m_buffer += m_process.readAllStandardOutput();
    }
}

std::optional<QString> UhidProcess::command(const QString &line) {
    if (m_process.state() != QProcess::Running)
        return std::nullopt;
    m_process.write(line.toUtf8() + '\n');
    if (!m_process.waitForBytesWritten(kAnswerTimeoutMs))
        return std::nullopt;
    return readLine(kAnswerTimeoutMs);
}

bool UhidProcess::tell(const QString &line) {
    return command(line) == QLatin1String("ok");
}

// Parses an answer such as "state battery=87 charging=1". A key that is absent reads as 0, false
// or an empty array, not as a failure; only a missing answer or a wrong first word gives nothing.
std::optional<FirmwareState> UhidProcess::state() {
    const auto line = command(QStringLiteral("state"));
    if (!line || !line->startsWith(QLatin1String("state ")))
        return std::nullopt;
    QHash<QString, QString> values;
    for (const QString &pair : line->mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(pair.left(eq), pair.mid(eq + 1));
    }
    auto number = [&](const char *key) { return values.value(QLatin1String(key)).toInt(); };
    auto bytes = [&](const char *key) { return QByteArray::fromHex(values.value(QLatin1String(key)).toLatin1()); };
    FirmwareState s;
    s.outputs = values.value(QStringLiteral("outputs")).toLong();
    s.connectStatus = number("connect");
    s.battery = number("battery");
    s.charging = number("charging") != 0;
    s.macroCommits = number("commits");
    s.checksumErrors = number("checksumErrors");
    s.version = bytes("version");
    s.keySlots = bytes("keys");
    s.settings = bytes("settings");
    s.macroMemory = bytes("macro");
    return s;
}

} // namespace kv20::test
