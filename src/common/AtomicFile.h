#pragma once

#include <QByteArray>
#include <QString>

namespace kv20 {

// Replaces the file at `path` with `bytes` as one step: the old content stays whole unless every
// byte of the new one reached the disk. A write error that only shows when the buffer is flushed
// or the data synced (a full disk) counts as a failure. On failure `error` says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace kv20
