/*
 * Stores the queued files as rows sorted by id and hands them out one at a time for hashing.
 * Beside the rows it keeps an index of path hashes, running totals of what is still to be hashed,
 * and the position where the next pick starts. An edit to an existing row calls Changing first, so
 * that the readers of the model go on seeing the published copy, then SetState if the state
 * changes, and then writes the texts. A timer publishes edits and appends together; a removal
 * publishes them at once and then compacts the rows.
 */
#include "hashing/worker/file_queue.h"

#include <QFile>

#include <QHashFunctions>

#include <algorithm>

namespace {

// The state's number is the bit's position: Found is 2, so 1 << 2 gives 4, which is MaskFound.
// RowState and StateMask must therefore keep the same numbering.
unsigned MaskOf(RowState state) {
    return 1u << static_cast<unsigned>(state);
}

} // namespace

int GroupOfState(RowState state) {
    switch (state) {
    case RowState::Found:
        return 2;
    case RowState::NotFound:
        return 3;
    // Hashing shares the group of Waiting, so a row stays in its group when its hashing starts.
    default:
        return 1;
    }
}

const QString& QueueRow::Text(int column) const {
    // The result is a reference, so an empty column needs a string that outlives the call. It also
    // stands in for the result columns of a row that has no results yet.
    static const QString empty;
    if (column >= 0 && column <= QueueCol::State)
        return texts_[size_t(column)];
    if (column == QueueCol::FullPath)
        return texts_[4];
    if (column >= QueueCol::Sha1 && column <= QueueCol::Speed && results_)
        return (*results_)[size_t(column - QueueCol::Sha1)];
    return empty;
}

// Accepts columns 0 to 10 and 20 only. Touching a result column allocates the block of seven, even
// if nothing is written, so use Text for reading. Speed, column 10, lands at 10 - 4 = 6, the last
// of the seven.
QString& QueueRow::MutableText(int column) {
    if (column >= 0 && column <= QueueCol::State)
        return texts_[size_t(column)];
    if (column == QueueCol::FullPath)
        return texts_[4];
    Q_ASSERT(column >= QueueCol::Sha1 && column <= QueueCol::Speed);
    if (!results_)
        results_ = std::make_unique<std::array<QString, kResults>>();
    return (*results_)[size_t(column - QueueCol::Sha1)];
}

FileQueue::FileQueue() {
    // Append and Changing start the timer only when it is idle, so the delay runs from the first
    // pending change. Restarting it each time would put off publishing for as long as files keep
    // coming.
    publishTimer_.setSingleShot(true);
    publishTimer_.setInterval(kPublishDelayMs);
    connect(&publishTimer_, &QTimer::timeout, this, &FileQueue::Publish);
}

// Relies on Append adding rising ids at the end and on Compact keeping the order. With ids 1, 4
// and 9, id 4 gives position 1, while id 5 stops at the row with id 9 and gives -1.
int FileQueue::PositionOf(quint64 id) const {
    const auto at =
        std::lower_bound(rows_.begin(), rows_.end(), id,
                         [](const auto& row, quint64 wanted) { return row->id < wanted; });
    return at != rows_.end() && (*at)->id == id ? int(at - rows_.begin()) : -1;
}

const QueueRow* FileQueue::Find(quint64 id) const {
    const int position = PositionOf(id);
    return position < 0 ? nullptr : rows_[size_t(position)].get();
}

QueueRow* FileQueue::Mutable(quint64 id) {
    const int position = PositionOf(id);
    return position < 0 ? nullptr : rows_[size_t(position)].get();
}

namespace {

// Must spell a path exactly as KeyOf does; otherwise Contains would miss duplicates and ForgetKey
// would leave entries behind.
QByteArray PathBytesOf(const QueueRow& row) {
    return row.nativePath.isEmpty() ? QFile::encodeName(row.Text(QueueCol::FullPath))
                                    : row.nativePath;
}

} // namespace

FileQueue::PathKey FileQueue::KeyOf(const QString& fullPath, const QByteArray& nativePath) {
    PathKey key;
    key.bytes = nativePath.isEmpty() ? QFile::encodeName(fullPath) : nativePath;
    key.hash = qHash(key.bytes);
    return key;
}

bool FileQueue::Contains(const PathKey& key) const {
    // Entries with equal hashes lie next to each other, so the walk ends at the first other hash.
    // Different paths can share a hash, hence the comparison of the bytes.
    for (auto it = keys_.constFind(key.hash); it != keys_.cend() && it.key() == key.hash; ++it) {
        const QueueRow* row = Find(it.value());
        if (row && PathBytesOf(*row) == key.bytes)
            return true;
    }
    return false;
}

void FileQueue::ForgetKey(const QueueRow& row) {
    // Removes the pair of hash and id, not the whole hash, so another row whose path has the same
    // hash stays findable.
    keys_.remove(qHash(PathBytesOf(row)), row.id);
}

// The key must come from KeyOf with the same path and native bytes, because ForgetKey later works
// the hash out again from the row.
quint64 FileQueue::Append(const PathKey& key, const QString& fullPath, const QString& fileName,
                          const QString& folder, qint64 size, const QString& sizeText,
                          const QString& waitingText, const QByteArray& nativePath) {
    if (Contains(key))
        return 0;
    auto row = std::make_unique<QueueRow>();
    row->id = nextId_++;
    row->state = RowState::Waiting;
    row->size = size;
    row->MutableText(QueueCol::FileName) = fileName;
    row->MutableText(QueueCol::FileSize) = sizeText;
    row->MutableText(QueueCol::FilePath) = folder;
    row->MutableText(QueueCol::State) = waitingText;
    row->MutableText(QueueCol::FullPath) = fullPath;
    row->nativePath = nativePath;
    keys_.insert(key.hash, row->id);
    const quint64 id = row->id;
    rows_.push_back(std::move(row));
    // Added directly, since a new row already counts as pickable and SetState would first subtract
    // a size that was never added. The pick position needs no change: it is never beyond the old
    // end, where this row now stands.
    waitingBytes_ += size;
    ++waitingCount_;
    if (!publishTimer_.isActive())
        publishTimer_.start();
    return id;
}

void FileQueue::SetState(int position, RowState state, bool skip) {
    QueueRow& row = *rows_[size_t(position)];
    // Takes the row out of the totals under its old state and puts it back under the new one. A
    // waiting row of 500 bytes that becomes Hashing lowers the sum by 500; requeued, it adds them
    // again and pulls the pick position back to itself.
    if (Pickable(row)) {
        waitingBytes_ -= row.size;
        --waitingCount_;
    }
    row.state = state;
    row.skipThisRun = skip;
    if (Pickable(row)) {
        waitingBytes_ += row.size;
        ++waitingCount_;
        scanFrom_ = std::min(scanFrom_, position);
    }
}

void FileQueue::Changing(int position) {
    if (position < 0)
        return;
    const QueueRow& row = At(position);
    // Only the first change since the last publishing is held. A row that goes from Waiting
    // through Hashing to Found in one interval keeps showing Waiting, then shows Found. Rows not
    // yet published have shown nothing, so they need no copy.
    if (position < published_ && !held_.contains(row.id)) {
        Shown& shown = held_[row.id];
        shown.state = row.state;
        for (int column = 0; column < QueueCol::Count; ++column)
            shown.texts[size_t(column)] = row.Text(column); // shared, not copied
    }
    changedIds_.push_back(row.id);
    if (!publishTimer_.isActive())
        publishTimer_.start();
}

void FileQueue::Publish() {
    publishTimer_.stop();
    // Changes go out before the insertion, while published_ still marks the old end; changed rows
    // beyond it are left out there and appear with the inserted ones.
    PublishChanges();
    if (published_ < Count()) {
        beginInsertRows(QModelIndex(), published_, Count() - 1);
        published_ = Count();
        endInsertRows();
    }
}

// The changed rows as ranges of neighbours, one signal each; many ranges as
// one from the first changed row to the last.
void FileQueue::PublishChanges() {
    // Dropped before the signals, so that a view answering dataChanged reads the new values.
    held_.clear();
    if (changedIds_.empty())
        return;
    std::sort(changedIds_.begin(), changedIds_.end());
    std::vector<std::pair<int, int>> ranges;
    for (const quint64 id : changedIds_) {
        const int p = PositionOf(id); // ascending, as ids grow in list order
        // Skips rows that are gone or not yet published, and ids listed more than once. Positions
        // 3, 4, 4, 7 become the ranges 3 to 4 and 7 to 7.
        if (p < 0 || p >= published_ || (!ranges.empty() && ranges.back().second >= p))
            continue;
        if (!ranges.empty() && ranges.back().second == p - 1)
            ranges.back().second = p;
        else
            ranges.emplace_back(p, p);
    }
    // Emptied before the signals, so that a change made by a listener is kept for the next
    // publishing.
    changedIds_.clear();
    if (ranges.size() > kRangesLimit)
        ranges = {{ranges.front().first, ranges.back().second}};
    for (const auto& [first, last] : ranges)
        emit dataChanged(index(first, 0), index(last, QueueCol::Count - 1));
}

int FileQueue::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : published_;
}

int FileQueue::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : QueueCol::Count;
}

QVariant FileQueue::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const QueueRow& row = At(index.row());
    // Texts, group and state must come from the same source, either the held copy or the row;
    // mixing them would show a new state beside old texts.
    const Shown* held = Held(row);
    const RowState state = held ? held->state : row.state;
    switch (role) {
    case Qt::DisplayRole:
        return held ? held->texts[size_t(index.column())] : row.Text(index.column());
    case QueueRole::Group:
        return GroupOfState(state);
    case QueueRole::State:
        return int(state);
    default:
        return QVariant();
    }
}

int FileQueue::GroupId(int row) const {
    const QueueRow& queued = At(row);
    const Shown* held = Held(queued);
    return GroupOfState(held ? held->state : queued.state);
}

int FileQueue::TextLength(int row, int column) const {
    if (column < 0 || column >= QueueCol::Count)
        return 0;
    const QueueRow& queued = At(row);
    const Shown* held = Held(queued);
    return int(held ? held->texts[size_t(column)].size() : queued.Text(column).size());
}

const FileQueue::Shown* FileQueue::Held(const QueueRow& row) const {
    if (held_.isEmpty())
        return nullptr;
    const auto at = held_.constFind(row.id);
    return at == held_.constEnd() ? nullptr : &*at;
}

quint64 FileQueue::PickNext(QString* fullPath, QByteArray* openPath) {
    // The position stays on the picked row, and the next call steps over it because it is no
    // longer waiting. At the end of the list it equals Count(), which is where the next appended
    // row will be found.
    for (; scanFrom_ < Count(); ++scanFrom_) {
        if (!Pickable(*rows_[size_t(scanFrom_)]))
            continue;
        const int position = scanFrom_;
        Changing(position);
        SetState(position, RowState::Hashing, false);
        const QueueRow& row = *rows_[size_t(position)];
        if (fullPath)
            *fullPath = row.Text(QueueCol::FullPath);
        if (openPath)
            *openPath = row.nativePath.isEmpty() ? QFile::encodeName(row.Text(QueueCol::FullPath))
                                                 : row.nativePath;
        return row.id;
    }
    return 0;
}

void FileQueue::SetStateText(quint64 id, const QString& text) {
    QueueRow* row = Mutable(id);
    // An unchanged text returns early, so it causes no copy and no publishing.
    if (!row || row->MutableText(QueueCol::State) == text)
        return;
    Changing(PositionOf(id));
    row->MutableText(QueueCol::State) = text;
}

void FileQueue::SetStartText(quint64 id, const QString& stateText, const QString& startText) {
    QueueRow* row = Mutable(id);
    if (!row)
        return;
    Changing(PositionOf(id));
    row->MutableText(QueueCol::State) = stateText;
    row->MutableText(QueueCol::StartTime) = startText;
}

void FileQueue::Complete(quint64 id, const Completion& result) {
    const int position = PositionOf(id);
    if (position < 0)
        return;
    Changing(position);
    // The start time is not touched below, so the one given through SetStartText stays beside the
    // results.
    SetState(position, result.found ? RowState::Found : RowState::NotFound, false);
    QueueRow& row = *rows_[size_t(position)];
    row.MutableText(QueueCol::State) = result.stateText;
    row.MutableText(QueueCol::Sha1) = result.sha1;
    row.MutableText(QueueCol::IsoCrc) = result.crc;
    row.MutableText(QueueCol::FileId) = result.fileId;
    row.MutableText(QueueCol::EndTime) = result.endTime;
    row.MutableText(QueueCol::Elapsed) = result.elapsed;
    row.MutableText(QueueCol::Speed) = result.speed;
}

void FileQueue::Requeue(quint64 id, const QString& waitingText) {
    const int position = PositionOf(id);
    if (position < 0)
        return;
    Changing(position);
    SetState(position, RowState::Waiting, false);
    QueueRow& row = *rows_[size_t(position)];
    row.MutableText(QueueCol::State) = waitingText;
    row.MutableText(QueueCol::StartTime).clear();
}

void FileQueue::MarkFailed(quint64 id, const QString& reason) {
    const int position = PositionOf(id);
    if (position < 0)
        return;
    Changing(position);
    // The row is Waiting but not pickable, so it stays out of the totals and does not pull the
    // pick position back.
    SetState(position, RowState::Waiting, true);
    QueueRow& row = *rows_[size_t(position)];
    row.MutableText(QueueCol::State) = reason;
    row.MutableText(QueueCol::StartTime).clear();
}

void FileQueue::ClearRunMarks(const QString& waitingText) {
    for (int p = 0; p < Count(); ++p) {
        QueueRow& row = *rows_[size_t(p)];
        if (!row.skipThisRun)
            continue;
        Changing(p);
        // Sets the same state again without the mark, which makes the row pickable and returns its
        // size to the waiting totals.
        SetState(p, row.state, false);
        row.MutableText(QueueCol::State) = waitingText;
    }
    scanFrom_ = 0;
}

int FileQueue::Reset(unsigned mask, const QString& waitingText) {
    // Drops the Hashing bit whatever the caller asks: a mask of 5, Hashing and Found, becomes 4,
    // Found alone.
    mask &= ~unsigned(MaskHashing);
    int changed = 0;
    for (int p = 0; p < Count(); ++p) {
        QueueRow& row = *rows_[size_t(p)];
        if (!(mask & MaskOf(row.state)))
            continue;
        Changing(p);
        // Also lifts the mark of a failed row. Rows that were already waiting are counted as
        // changed when the mask includes them.
        SetState(p, RowState::Waiting, false);
        row.MutableText(QueueCol::State) = waitingText;
        row.ClearResults();
        ++changed;
    }
    return changed;
}

int FileQueue::Clear(unsigned mask) {
    mask &= ~unsigned(MaskHashing);
    std::vector<int> doomed;
    for (int p = 0; p < Count(); ++p)
        if (mask & MaskOf(rows_[size_t(p)]->state))
            doomed.push_back(p);
    RemoveSorted(doomed);
    return int(doomed.size());
}

int FileQueue::Remove(std::vector<int> positions) {
    // Positions may come unsorted, repeated or out of range. In a list of ten, 5, 2, 5, -1 becomes
    // 2, 5, and the result is 2 if neither row is being hashed.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::erase_if(positions, [this](int p) {
        return p < 0 || p >= Count() || rows_[size_t(p)]->state == RowState::Hashing;
    });
    RemoveSorted(positions);
    return int(positions.size());
}

void FileQueue::RemoveSorted(const std::vector<int>& positions) {
    if (positions.empty())
        return;
    // Brings the model level with the rows first, so that the positions announced below mean the
    // same to a view. Publishing moves no row, so the given positions stay valid; they must be
    // ascending and without repeats.
    Publish();
    // The removed rows as ranges of neighbours; many of them are told as one
    // reset, which costs a view less than a signal each.
    std::vector<std::pair<int, int>> ranges;
    for (const int p : positions) {
        if (!ranges.empty() && ranges.back().second == p - 1)
            ranges.back().second = p;
        else
            ranges.emplace_back(p, p);
    }
    const bool reset = ranges.size() > kRangesLimit;
    if (reset) {
        beginResetModel();
        Compact(positions);
        published_ = Count();
        endResetModel();
    } else {
        // From the last range back, so that the earlier ones keep their place.
        for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
            beginRemoveRows(QModelIndex(), r->first, r->second);
            std::vector<int> range;
            for (int p = r->first; p <= r->second; ++p)
                range.push_back(p);
            Compact(range);
            published_ = Count();
            endRemoveRows();
        }
    }
}

// Removing positions 1 and 3 from A B C D E moves C to 1 and E to 2 and leaves three rows. A pick
// position of 4 becomes 2, still at E. Until the final resize the list has empty slots, so
// PositionOf and Find must not be called inside the loop.
void FileQueue::Compact(const std::vector<int>& positions) {
    // One compacting pass whatever the number of rows removed.
    size_t next = 0;
    int kept = positions.front();
    int removedBeforeScan = 0;
    for (int p = positions.front(); p < Count(); ++p) {
        if (next < positions.size() && positions[next] == p) {
            ++next;
            QueueRow& row = *rows_[size_t(p)];
            if (Pickable(row)) {
                waitingBytes_ -= row.size;
                --waitingCount_;
            }
            // Needs the row's path and id, so it has to come before the row is released.
            ForgetKey(row);
            if (p < scanFrom_)
                ++removedBeforeScan;
            rows_[size_t(p)].reset();
            continue;
        }
        rows_[size_t(kept)] = std::move(rows_[size_t(p)]);
        ++kept;
    }
    rows_.resize(size_t(kept));
    scanFrom_ -= removedBeforeScan;
}
