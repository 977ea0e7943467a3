#pragma once

#include "hashing/worker/hash_info.h"
#include "platform/display_format.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class MUI;
struct ItemDetails;

// The texts the files page shows for hashing: row states, times, speeds, the
// status line and the details of a catalogue item. Interface texts come from
// the MUI passed in, numbers with the given separators.

// "Hash(0.00%)": the State column when a file begins; the figure is fixed text.
QString HashBeginStateText(const MUI& mui);
// "Hash(37.52%)": the State column while the file is read.
QString HashStateText(const MUI& mui, double percent,
                      const DisplaySeparators& sep = DisplaySeparators::System());
// "12.35Seconds".
QString ElapsedText(const MUI& mui, double seconds,
                    const DisplaySeparators& sep = DisplaySeparators::System());
// "45.67MB/s".
QString SpeedText(double megabytesPerSecond,
                  const DisplaySeparators& sep = DisplaySeparators::System());
// "yyyy-mm-dd hh:mm:ss" with the system's time separator; empty when invalid.
QString QueueTimeText(const QDateTime& time,
                      const DisplaySeparators& sep = DisplaySeparators::System());

// The State column of a file that could not be hashed, in the interface
// language: a system error with the system's words after it, a file that
// changed, is no regular file or is too large in our words; anything else
// (an unexpected failure inside the worker) as the worker gave it.
QString FailedStateText(const MUI& mui, const HashProgress& failed);

// "3.08Minutes": seconds below a minute, minutes below an hour, hours below a
// day, days from there on.
QString RemainingText(const MUI& mui, double seconds,
                      const DisplaySeparators& sep = DisplaySeparators::System());

// What the status line needs to know; all of it is read on the window's thread.
struct StatusLineInput {
    bool hashingActive = false;
    bool hasRows = false;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    qint64 waitingBytes = 0; // the sizes of the rows still waiting in this run
    qint64 elapsedMs = 0;    // time spent on the current file so far
};

// "Hash - 42.17% | Remainder - 3.08Minutes" while a file is being read and
// some of it is done; empty otherwise. Only the current file's bytes count as
// done, and the time spent on it is scaled to all the work still open.
QString HashStatusLine(const MUI& mui, const StatusLineInput& in,
                       const DisplaySeparators& sep = DisplaySeparators::System());

// Where a run over the queue stands; all of it read on the window's thread.
struct RunProgress {
    int filesDone = 0; // finished, failed or passed in this run
    int filesTotal = 0;
    qint64 bytesDone = 0; // of those, and of the file being read
    qint64 bytesTotal = 0;
    qint64 elapsedMs = 0; // since the run began
};

// "1,234 of 25,000 files (1.20 MB of 45.60 MB) | Remainder - 3.08Minutes", the
// time left from the run's own pace over bytes; empty before a run has files.
QString RunProgressLine(const MUI& mui, const RunProgress& run,
                        const DisplaySeparators& sep = DisplaySeparators::System());

// A catalogue date as every date is shown ("yyyy-mm-dd hh:mm:ss"), the time
// left out when it is midnight.
QString DatePostedText(double oleDate, const DisplaySeparators& sep = DisplaySeparators::System());

// The eight "Caption: value" lines the details box shows for an item.
QStringList MatchDetailLines(const MUI& mui, const ItemDetails& item,
                             const DisplaySeparators& sep = DisplaySeparators::System());
