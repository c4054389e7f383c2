/*
 * Asks for a path, then reads or writes the file there and reports a cancelled dialog, a failure
 * and a success as different results. Three function-local statics hold the state shared by all
 * calls: a prepared answer for each kind of dialog and the last folder used. A prepared answer
 * replaces the dialog only; remembering the folder and the file access run the same way after it.
 */
#include "ui/common/FileDialogs.h"

#include "common/AtomicFile.h"
#include "common/RegularFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace kv20 {

namespace {
std::function<QString()> &nextOpenAnswer() {
    static std::function<QString()> answer;
    return answer;
}
std::function<QString(const QString &)> &nextSaveAnswer() {
    static std::function<QString(const QString &)> answer;
    return answer;
}
QString &lastFolder() {
    static QString folder;
    return folder;
}
// Keeps the folder alone: "/a/b/x.json" leaves "/a/b".
void remember(const QString &path) {
    lastFolder() = QFileInfo(path).absolutePath();
}
} // namespace

// The folder of the last file picked in this session, else the user's documents, else home; never
// the process's working directory.
QString FileDialogs::startFolder() {
    // The remembered folder may have been removed since, so it is checked again on each call.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void FileDialogs::setNextOpenAnswer(std::function<QString()> answer) {
    nextOpenAnswer() = std::move(answer);
}

void FileDialogs::setNextSaveAnswer(std::function<QString(const QString &)> answer) {
    nextSaveAnswer() = std::move(answer);
}

std::optional<FileDialogs::OpenedFile> FileDialogs::openJson(QWidget *parent, const QString &title, qint64 maxSize) {
    QString path;
    // The exchange empties the slot before the answer runs, which makes it good for one dialog and
    // lets the answer itself prepare the next one.
    if (auto answer = std::exchange(nextOpenAnswer(), nullptr))
        path = answer();
    else
        path = QFileDialog::getOpenFileName(parent, title, startFolder(), QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return std::nullopt;
    // Done before reading, so a file that fails to open still sets where the next dialog starts.
    remember(path);
    OpenedFile opened{path, {}, {}};
    // The file may change between the dialog and the read: only what is opened counts.
    auto read = RegularFile::read(path, maxSize);
    if (read.ok())
        opened.content = std::move(read.value());
    else
        opened.error = read.error();
    return opened;
}

std::optional<QString> FileDialogs::saveText(QWidget *parent, const QString &title, const QString &proposedName,
                                             const QString &text, QString *savedPath) {
    QString path;
    if (auto answer = std::exchange(nextSaveAnswer(), nullptr))
        path = answer(proposedName);
    else
        path = QFileDialog::getSaveFileName(parent, title, QDir(startFolder()).filePath(proposedName),
                                            QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return std::nullopt;
    remember(path);
    QString error;
    // An empty string means success to the caller, so a failure that comes without a message is
    // given one here.
    if (!writeFileAtomically(path, text.toUtf8(), &error))
        return error.isEmpty() ? QStringLiteral("cannot write %1").arg(path) : error;
    if (savedPath)
        *savedPath = QFileInfo(path).absoluteFilePath();
    return QString();
}

} // namespace kv20
