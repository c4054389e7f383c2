#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QString>

namespace kv20 {

// Reads a file that a user names (kv20ctl's operands, the window's import). Only a regular file is
// read, and never more than the limit: a FIFO would block the open until some writer came, and a
// device such as /dev/zero never ends. The open never waits, and the type is checked on the opened
// file, so a FIFO or device swapped in after any earlier look is refused, not waited on. The
// failure texts are English and name the path.
class RegularFile {
public:
    static Result<QByteArray> read(const QString &path, qint64 maxSize);
};

} // namespace kv20
