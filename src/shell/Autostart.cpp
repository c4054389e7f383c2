/*
 * Turns the start with the session on and off through one desktop entry. The file itself is the
 * only record of the choice: isEnabled reads it anew on each call, and setEnabled removes it or
 * replaces it whole. entryText builds the content and passes the program path through
 * execArgument, so that it stays one argument.
 */
#include "shell/Autostart.h"

#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace kv20 {

Autostart::Autostart(QString program) : m_program(std::move(program)) {}

QString Autostart::entryPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           QLatin1String(kApplicationId) + QStringLiteral(".desktop");
}

bool Autostart::isEnabled() const {
    QFile file(entryPath());
    // isFile follows links, so a dangling link counts as off, like a missing entry.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false;
    // Only the [Desktop Entry] group counts; its keys are case-sensitive.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

Status Autostart::setEnabled(bool enabled) {
    const QString path = entryPath();
    if (!enabled) {
        QFile file(path);
        // exists() follows links and is false for a dangling one, so the link itself is tested
        // too; otherwise it would be left behind. Nothing to remove is a success.
        if (!QFileInfo(path).isSymLink() && !file.exists())
            return success();
        if (!file.remove())
            return Failure{QStringLiteral("cannot remove %1: %2").arg(path, file.errorString())};
        return success();
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failure{QStringLiteral("cannot create the folder %1").arg(folder)};
    QString error;
    // Replacing the whole text also drops a Hidden=true or a false enabled key that had switched
    // the old entry off.
    if (!writeFileAtomically(path, entryText().toUtf8(), &error))
        return Failure{QStringLiteral("cannot write %1: %2").arg(path, error)};
    return success();
}

QString Autostart::execArgument(const QString &path) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    // One reserved character anywhere puts the whole path in quotes.
    for (const QChar c : path)
        quote = quote || reserved.contains(c);
    QString argument;
    for (const QChar c : path) {
        if (quote &&
            (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            argument += QLatin1Char('\\');
        // A field code starts with %; a literal one is doubled.
        if (c == QLatin1Char('%'))
            argument += QLatin1Char('%');
        argument += c;
    }
    if (quote)
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    // The key's value is a string: its own escapes come on top of the quoting rules.
    QString value;
    // For /opt/a$b the quoted argument is "/opt/a\$b" and the value becomes "/opt/a\\$b". A
    // backslash in the path ends up as four: doubled by the quoting, then again here.
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QString Autostart::entryText() const {
    // All three values go in with a single arg call. A path may itself contain %1, which chained
    // calls would take for a placeholder and fill in.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Gaming Mouse KV20\n"
                          "Comment=Keeps the Gaming Mouse KV20 configurator in the system tray\n"
                          "Exec=%1 %2\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(m_program), QLatin1String(kStartOption), QLatin1String(kApplicationId));
}

} // namespace kv20
