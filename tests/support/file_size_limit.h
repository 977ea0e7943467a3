#pragma once

#include <QString>
#include <functional>

// Runs `work` in a child process whose files cannot grow past `limitBytes`
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails with EFBIG
// instead of killing the process): a disk that fills up at an exact byte.
// Returns what `work` returned, or a text starting "child:" when the child
// did not end normally.
QString RunWithFileSizeLimit(qint64 limitBytes, const std::function<QString()>& work);

// Runs `work` in a child that dies by SIGKILL, as in a crash, at the moment
// a write would make a file grow past `limitBytes`: every byte up to the
// limit is written, none after it, and nothing of the child's runs on. A
// crash at a chosen byte rather than after a guessed time. Returns "killed"
// when that moment came, "finished" when `work` returned first, or a text
// starting "child:" for any other end.
QString RunKilledAtFileSize(qint64 limitBytes, const std::function<void()>& work);

// The sizes a save of `size` bytes is cut at: every `step` bytes over its
// last `span` bytes, and the last byte.
QList<qint64> CutPointsNearTheEnd(qint64 size, qint64 span = 20 * 1024, qint64 step = 512);

// The sizes a save of `size` bytes is cut at: none of it, then `pieces` - 1
// points evenly across it, and the last byte.
QList<qint64> CutPointsAcross(qint64 size, int pieces = 8);
