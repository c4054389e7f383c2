#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kv20 {

// Opening a .json file and saving a text under a proposed name, through Qt's own file dialogs.
// Each opens in the folder of the last file picked in this session, else the user's documents or
// home folder. Widget tests answer the next dialog in place of a person.
class FileDialogs {
public:
    struct OpenedFile {
        QString path;
        QByteArray content; // at most the size limit
        QString error;      // the file could not be read, is not a regular file or is over the limit
    };

    // The path the next open dialog picks (empty: cancelled). Used once.
    static void setNextOpenAnswer(std::function<QString()> answer);
    // The path the next save dialog picks for a proposed file name (empty: cancelled). Used once.
    static void setNextSaveAnswer(std::function<QString(const QString &proposedName)> answer);

    // Nothing when the user cancelled.
    static std::optional<OpenedFile> openJson(QWidget *parent, const QString &title, qint64 maxSize);
    // Nothing when the user cancelled; otherwise the error text, empty when the text was saved
    // (then at `savedPath`, when given).
    static std::optional<QString> saveText(QWidget *parent, const QString &title, const QString &proposedName,
                                           const QString &text, QString *savedPath = nullptr);
    // Where the next dialog opens.
    static QString startFolder();
};

} // namespace kv20
