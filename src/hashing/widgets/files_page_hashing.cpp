// The page's side of a hashing run: Start and Stop, the pick of the next row,
// the worker's reports, the progress timer and the status line.

#include "hashing/widgets/files_page.h"
#include "hashing/widgets/files_page_private.h"

#include "hashing/worker/hash_info.h"
#include "hashing/worker/hash_texts.h"
#include "hashing/worker/hash_thread.h"
#include "language/text_numbers.h"
#include "platform/enable_timer.h"
#include "platform/widgets/status_icon.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

void FilesPage::ToolButton6Click() {
    d->ToolButton6->setChecked(true);
    if (d->ctx.hashWorkerRunning.load())
        return;
    // Files that failed in the last run get another chance.
    d->queue.ClearRunMarks(d->ctx.mui[text::WaitingForHash]);
    emit hashingWanted();
}

void FilesPage::ToolButton7Click() {
    d->ToolButton7->setChecked(true);
    d->ctx.hashingActive.store(false);
}

PickedFile FilesPage::PickNextFile() {
    PickedFile picked;
    if (!d->ctx.hashingActive.load())
        return picked;
    picked.row = d->queue.PickNext(&picked.path, &picked.openPath);
    d->pickedRow = picked.row;
    return picked;
}

void FilesPage::HandleHashReport(int code) {
    const MUI& mui = d->ctx.mui;
    switch (code) {
    case CodeStarted:
        d->runFilesDone = 0;
        d->runBytesDone = 0;
        d->runClock.start();
        EnableTimer(d->Timer2);
        d->ToolButton13->SetPicture(0);
        break;
    case CodeFileBegins: {
        const HashProgress progress = d->ctx.hashInfo.Snapshot();
        d->queue.SetStartText(progress.Row, HashBeginStateText(mui),
                              QueueTimeText(progress.StartTime));
        break;
    }
    case CodeProgress: {
        const HashProgress progress = d->ctx.hashInfo.Snapshot();
        const QueueRow* done = d->queue.Find(progress.Row);
        if (done && progress.Outcome != HashOutcome::Stopped) {
            ++d->runFilesDone;
            d->runBytesDone += done->size;
        }
        switch (progress.Outcome) {
        case HashOutcome::Completed:
            FileCompleted(progress.Row);
            break;
        case HashOutcome::Failed:
            // Shown with the reason; hashed again at the next start.
            d->queue.MarkFailed(progress.Row, FailedStateText(mui, progress));
            break;
        default: // stopped part-way: from the first byte next time
            d->queue.Requeue(progress.Row, mui[text::WaitingForHash]);
            break;
        }
        d->pickedRow = 0;
        break;
    }
    case CodeFinished:
        d->Timer2->stop();
        d->ToolButton13->SetPicture(0);
        // A row handed out but never reported back must not stay "Hashing".
        if (d->pickedRow != 0) {
            d->queue.Requeue(d->pickedRow, mui[text::WaitingForHash]);
            d->pickedRow = 0;
        }
        d->ToolButton7->setChecked(true);
        // The run wrote the result columns: fit them to what they now hold.
        AutoSizeColumns();
        emit runFinished();
        break;
    default:
        break;
    }
    // A run over many small files reports thousands of times a second; the
    // status line is redrawn at most as often as the eye follows it.
    if (code == CodeStarted || code == CodeFinished)
        UpdateHashStatusLine();
    else if (!d->statusLineTimer->isActive())
        d->statusLineTimer->start();
}

void FilesPage::FileCompleted(quint64 row) {
    const MUI& mui = d->ctx.mui;
    const HashProgress progress = d->ctx.hashInfo.Snapshot();
    FileQueue::Completion result;
    // Found when some item has exactly these SHA1 and ISOCRC texts; the ed2k
    // hash and the size take no part.
    result.found = d->catalogueLookup.Contains(d->ctx.items, progress.Sha1Text, progress.CrcText);
    result.stateText = mui[result.found ? text::Found : text::NotFound];
    result.sha1 = progress.Sha1Text;
    result.crc = progress.CrcText;
    result.fileId = progress.FileIdText;
    result.endTime = QueueTimeText(progress.EndTime);
    result.elapsed = ElapsedText(mui, progress.ElapsedSeconds);
    result.speed = SpeedText(progress.SpeedMBps);
    d->queue.Complete(row, result);
    // Found or not, the file goes to the submission list.
    emit fileHashed(progress.Sha1Text, progress.CrcText, progress.FileIdText, progress.BytesTotal);
}

void FilesPage::Timer2Timer() {
    if (!d->ctx.hashingActive.load())
        return;
    d->ToolButton13->Blink();
    const HashProgress progress = d->ctx.hashInfo.Snapshot();
    const QueueRow* row = progress.Row ? d->queue.Find(progress.Row) : nullptr;
    // Only while the row is still being read: between the report of its end
    // and the next pick the record still names it. (A file that grew after it
    // was looked at may read past the size noted then; its share waits.)
    if (row && row->state == RowState::Hashing && progress.BytesTotal > 0 &&
        progress.BytesDone < progress.BytesTotal) {
        const double percent = static_cast<double>(progress.BytesDone) * 100.0 /
                               static_cast<double>(progress.BytesTotal);
        d->queue.SetStateText(progress.Row, HashStateText(d->ctx.mui, percent));
    }
    UpdateHashStatusLine();
}

void FilesPage::UpdateHashStatusLine() {
    d->statusLineTimer->stop();
    const HashProgress progress = d->ctx.hashInfo.Snapshot();
    StatusLineInput in;
    in.hashingActive = d->ctx.hashingActive.load();
    in.hasRows = d->queue.Count() > 0;
    in.bytesDone = progress.BytesDone;
    in.bytesTotal = progress.BytesTotal;
    in.waitingBytes = d->queue.WaitingBytes();
    in.elapsedMs =
        progress.StartTime.isValid() ? progress.StartTime.msecsTo(QDateTime::currentDateTime()) : 0;
    // Beside the file's own line, where the whole run stands: a run over many
    // small files shows its progress too.
    RunProgress run;
    if (in.hashingActive && d->runClock.isValid()) {
        const QueueRow* reading = progress.Row ? d->queue.Find(progress.Row) : nullptr;
        const bool current = reading && reading->state == RowState::Hashing;
        run.filesDone = d->runFilesDone;
        run.filesTotal = d->runFilesDone + (current ? 1 : 0) + d->queue.WaitingCount();
        run.bytesDone = d->runBytesDone + (current ? progress.BytesDone : 0);
        run.bytesTotal = d->runBytesDone + (current ? reading->size : 0) + in.waitingBytes;
        run.elapsedMs = d->runClock.elapsed();
    }
    const QString file = HashStatusLine(d->ctx.mui, in);
    const QString queue = RunProgressLine(d->ctx.mui, run);
    const QString separator =
        file.isEmpty() || queue.isEmpty() ? QString() : QStringLiteral("  ·  ");
    d->Panel15->setText(file + separator + queue);
}
