#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QString>

namespace kv20 {

// Reads a file that a user names on the command line. Only a regular file is read, and never more
// than the limit: a FIFO would block the open until some writer came, and a device such as
// /dev/zero never ends. The type is checked on the opened file, so a swap after a check cannot
// slip another kind of file in.
class RegularFile {
public:
    static Result<QByteArray> read(const QString &path, qint64 maxSize);
};

} // namespace kv20
