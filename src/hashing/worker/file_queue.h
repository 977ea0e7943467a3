#pragma once

#include "platform/list_row_facts.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QMultiHash>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

// What a list reads from the queue beside the texts: the row's group (see
// GroupOfState) and its state, which is also its picture.
namespace QueueRole {
enum : int {
    Group = Qt::UserRole + 1,
    State = Qt::UserRole + 2,
};
} // namespace QueueRole

// A row's state; also its picture in the list.
enum class RowState : int { Hashing = 0, Waiting = 1, Found = 2, NotFound = 3 };

// The list group a state belongs to: 1 waiting (and the row being hashed),
// 2 found, 3 not found.
int GroupOfState(RowState state);

// Bit masks of states, for the reset and clear commands.
enum StateMask : unsigned {
    MaskHashing = 1u << 0,
    MaskWaiting = 1u << 1,
    MaskFound = 1u << 2,
    MaskNotFound = 1u << 3,
};

// The columns of the queue. Columns 11 to 19 stay empty; 20 holds the full
// path, the row's key.
namespace QueueCol {
enum : int {
    FileName = 0,
    FileSize = 1,
    FilePath = 2,
    State = 3,
    Sha1 = 4,
    IsoCrc = 5,
    FileId = 6,
    StartTime = 7,
    EndTime = 8,
    Elapsed = 9,
    Speed = 10,
    FullPath = 20,
    Count = 21,
};
} // namespace QueueCol

struct QueueRow {
    quint64 id = 0; // never reused, never 0; ids grow in list order
    RowState state = RowState::Waiting;
    // Failed in the current run: not picked again until the next start.
    bool skipThisRun = false;
    qint64 size = 0;
    // The path as the file system spells it, kept only when the text form
    // does not give it back (a name that is not valid in the system's
    // encoding); empty otherwise.
    QByteArray nativePath;

    // The text of a column; columns 11 to 19 are always empty.
    const QString& Text(int column) const;
    QString& MutableText(int column);
    // Empties the columns a run fills (SHA1 to Speed).
    void ClearResults() { results_.reset(); }

private:
    // Columns 0 to 3 and the full path are kept with the row; the seven a
    // completed run fills (4 to 10) only once there is something in them,
    // so that a long queue of waiting files stays small.
    static constexpr int kResults = QueueCol::Speed - QueueCol::Sha1 + 1;
    std::array<QString, 5> texts_;
    std::unique_ptr<std::array<QString, kResults>> results_;
};

// The queue of local files on the files page, in list order. Lives on the
// window's thread; the hashing worker reaches it only through synchronous
// requests to that thread.
//
// The duplicate check uses a hash table of the paths' hashes, a
// row is found by its id with a binary search (ids grow in list order), and
// the pick of the next waiting row resumes where the last pick left off, so
// adding or hashing n files costs O(n log n) at most. A row holds only the
// texts that can be non-empty, so 100,000 rows stay small.
//
// It is also a table model of its rows (one column per QueueCol). Appends
// and changes are published together a moment later (kPublishDelayMs), so that
// a view of 100,000 rows is laid out a few times a second during a long add or
// a run over many small files instead of once per file; until then a changed
// row keeps showing what it showed, so that its texts, its state and its
// group always change together. Removals are published at once, with what
// was pending, since they shift positions.
class FileQueue : public QAbstractTableModel, public ListRowFacts {
    Q_OBJECT
public:
    FileQueue();
    FileQueue(const FileQueue&) = delete;
    FileQueue& operator=(const FileQueue&) = delete;

    // Publishes pending appends and changes now.
    void Publish();
    static constexpr int kPublishDelayMs = 200;

    int Count() const { return int(rows_.size()); }
    const QueueRow& At(int position) const { return *rows_[size_t(position)]; }
    // -1 when no row has this id.
    int PositionOf(quint64 id) const;
    const QueueRow* Find(quint64 id) const;

    // Two paths name the same file only when their bytes are the same, as
    // the system sees them: letter case matters, and names that are not
    // valid in the locale's encoding are told apart by their own bytes.
    struct PathKey {
        QByteArray bytes;
        size_t hash = 0;
    };
    // `nativePath`: the path's own bytes when the text cannot spell them.
    static PathKey KeyOf(const QString& fullPath, const QByteArray& nativePath = {});
    bool Contains(const PathKey& key) const;
    bool Contains(const QString& fullPath) const { return Contains(KeyOf(fullPath)); }

    // Appends a waiting row for a file of `size` bytes (`sizeText` is how the
    // size is shown). The path is kept as given; `folder` ends in the
    // separator. Returns the new row's id, or 0 when the path is queued.
    quint64 Append(const PathKey& key, const QString& fullPath, const QString& fileName,
                   const QString& folder, qint64 size, const QString& sizeText,
                   const QString& waitingText, const QByteArray& nativePath = {});
    quint64 Append(const QString& fullPath, const QString& fileName, const QString& folder,
                   qint64 size, const QString& sizeText, const QString& waitingText) {
        return Append(KeyOf(fullPath), fullPath, fileName, folder, size, sizeText, waitingText);
    }

    // The first row in list order that waits and has not failed in this run,
    // marked Hashing at once. Returns its id (0 when none), its full path and
    // the path to open it by.
    quint64 PickNext(QString* fullPath, QByteArray* openPath = nullptr);

    // Results of a run, by row id; a row that is gone is passed over.
    void SetStateText(quint64 id, const QString& text);
    void SetStartText(quint64 id, const QString& stateText, const QString& startText);
    struct Completion {
        bool found = false;
        QString stateText, sha1, crc, fileId, endTime, elapsed, speed;
    };
    void Complete(quint64 id, const Completion& result);
    // Stopped part-way: waiting again, no start time.
    void Requeue(quint64 id, const QString& waitingText);
    // Could not be read: waiting, showing the reason, skipped until the next
    // start.
    void MarkFailed(quint64 id, const QString& reason);
    // A new run begins: failed rows may be picked again.
    void ClearRunMarks(const QString& waitingText);

    // The reset commands: rows in `mask` (never the row being hashed) wait
    // again with their results emptied. Returns how many changed.
    int Reset(unsigned mask, const QString& waitingText);
    // The clear commands: rows in `mask` are removed, never the row being
    // hashed. Returns how many went.
    int Clear(unsigned mask);
    // Removes the rows at these positions except the row being hashed.
    int Remove(std::vector<int> positions);

    // The sizes of the rows this run will still hash.
    qint64 WaitingBytes() const { return waitingBytes_; }
    int WaitingCount() const { return waitingCount_; }

    // QAbstractItemModel: the published rows.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Of the row as published.
    int GroupId(int row) const override;
    int TextLength(int row, int column) const override;
    // The size column sorts by the file's size.
    bool SortsByNumber(int column) const override { return column == QueueCol::FileSize; }
    qint64 SortNumber(int row, int /*column*/) const override { return At(row).size; }

private:
    static bool Pickable(const QueueRow& row) {
        return row.state == RowState::Waiting && !row.skipThisRun;
    }
    QueueRow* Mutable(quint64 id);
    // Every state change goes through here, to keep the waiting sum and the
    // pick position right.
    void SetState(int position, RowState state, bool skip);
    // Before a row's texts or state change: keeps what it shows until the
    // change is published.
    void Changing(int position);
    void PublishChanges();
    void RemoveSorted(const std::vector<int>& positions);
    // Takes the rows out of the list, without telling anyone.
    void Compact(const std::vector<int>& positions);
    // Above this many ranges of neighbours, a removal is told as a reset and
    // changes as one range from the first to the last.
    static constexpr size_t kRangesLimit = 32;
    void ForgetKey(const QueueRow& row);

    std::vector<std::unique_ptr<QueueRow>> rows_;
    // Hash of the path's bytes -> row id; equal hashes are checked against
    // the paths themselves.
    QMultiHash<size_t, quint64> keys_;
    quint64 nextId_ = 1;
    int scanFrom_ = 0; // no pickable row before this position
    qint64 waitingBytes_ = 0;
    int waitingCount_ = 0;

    // What is published: the first published_ rows, each as it was when
    // last published.
    struct Shown {
        RowState state;
        std::array<QString, QueueCol::Count> texts;
    };
    const Shown* Held(const QueueRow& row) const;
    int published_ = 0;
    QHash<quint64, Shown> held_;      // by row id: changed rows as published
    std::vector<quint64> changedIds_; // rows changed since, in any order
    QTimer publishTimer_;
};
