#pragma once

#include <QString>
#include <functional>

// Runs `work` in a child process whose files cannot grow past `limitBytes`
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails with EFBIG
// instead of killing the process): a disk that fills up at an exact byte.
// Returns what `work` returned, or a text starting "child:" when the child
// did not end normally.
QString RunWithFileSizeLimit(qint64 limitBytes, const std::function<QString()>& work);

// The sizes a save of `size` bytes is cut at: every `step` bytes over its
// last `span` bytes, and the last byte.
QList<qint64> CutPointsNearTheEnd(qint64 size, qint64 span = 20 * 1024, qint64 step = 512);
