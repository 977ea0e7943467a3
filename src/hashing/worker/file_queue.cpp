#include "hashing/worker/file_queue.h"

#include <algorithm>

namespace {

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
    default:
        return 1;
    }
}

int FileQueue::PositionOf(quint64 id) const {
    return positions_.value(id, -1);
}

const QueueRow* FileQueue::Find(quint64 id) const {
    const int position = PositionOf(id);
    return position < 0 ? nullptr : rows_[size_t(position)].get();
}

QueueRow* FileQueue::Mutable(quint64 id) {
    const int position = PositionOf(id);
    return position < 0 ? nullptr : rows_[size_t(position)].get();
}

bool FileQueue::Contains(const QString& fullPath) const {
    return keys_.contains(fullPath.toUpper());
}

quint64 FileQueue::Append(const QString& fullPath, const QString& fileName, const QString& folder,
                          qint64 size, const QString& sizeText, const QString& waitingText) {
    QString key = fullPath.toUpper();
    if (keys_.contains(key))
        return 0;
    keys_.insert(std::move(key));
    auto row = std::make_unique<QueueRow>();
    row->id = nextId_++;
    row->state = RowState::Waiting;
    row->size = size;
    row->texts[QueueCol::FileName] = fileName;
    row->texts[QueueCol::FileSize] = sizeText;
    row->texts[QueueCol::FilePath] = folder;
    row->texts[QueueCol::State] = waitingText;
    row->texts[QueueCol::FullPath] = fullPath;
    const int position = Count();
    positions_.insert(row->id, position);
    const quint64 id = row->id;
    rows_.push_back(std::move(row));
    waitingBytes_ += size;
    if (observer_)
        observer_->RowAppended(position);
    return id;
}

void FileQueue::SetState(int position, RowState state, bool skip) {
    QueueRow& row = *rows_[size_t(position)];
    if (Pickable(row))
        waitingBytes_ -= row.size;
    row.state = state;
    row.skipThisRun = skip;
    if (Pickable(row)) {
        waitingBytes_ += row.size;
        scanFrom_ = std::min(scanFrom_, position);
    }
}

void FileQueue::Changed(int position) {
    if (observer_)
        observer_->RowsChanged({position});
}

quint64 FileQueue::PickNext(QString* fullPath) {
    for (; scanFrom_ < Count(); ++scanFrom_) {
        if (!Pickable(*rows_[size_t(scanFrom_)]))
            continue;
        const int position = scanFrom_;
        SetState(position, RowState::Hashing, false);
        const QueueRow& row = *rows_[size_t(position)];
        if (fullPath)
            *fullPath = row.texts[QueueCol::FullPath];
        Changed(position);
        return row.id;
    }
    return 0;
}

void FileQueue::SetStateText(quint64 id, const QString& text) {
    QueueRow* row = Mutable(id);
    if (!row || row->texts[QueueCol::State] == text)
        return;
    row->texts[QueueCol::State] = text;
    Changed(PositionOf(id));
}

void FileQueue::SetStartText(quint64 id, const QString& stateText, const QString& startText) {
    QueueRow* row = Mutable(id);
    if (!row)
        return;
    row->texts[QueueCol::State] = stateText;
    row->texts[QueueCol::StartTime] = startText;
    Changed(PositionOf(id));
}

void FileQueue::Complete(quint64 id, const Completion& result) {
    const int position = PositionOf(id);
    if (position < 0)
        return;
    SetState(position, result.found ? RowState::Found : RowState::NotFound, false);
    QueueRow& row = *rows_[size_t(position)];
    row.texts[QueueCol::State] = result.stateText;
    row.texts[QueueCol::Sha1] = result.sha1;
    row.texts[QueueCol::IsoCrc] = result.crc;
    row.texts[QueueCol::FileId] = result.fileId;
    row.texts[QueueCol::EndTime] = result.endTime;
    row.texts[QueueCol::Elapsed] = result.elapsed;
    row.texts[QueueCol::Speed] = result.speed;
    Changed(position);
}

void FileQueue::Requeue(quint64 id, const QString& waitingText) {
    const int position = PositionOf(id);
    if (position < 0)
        return;
    SetState(position, RowState::Waiting, false);
    QueueRow& row = *rows_[size_t(position)];
    row.texts[QueueCol::State] = waitingText;
    row.texts[QueueCol::StartTime].clear();
    Changed(position);
}

void FileQueue::MarkFailed(quint64 id, const QString& reason) {
    const int position = PositionOf(id);
    if (position < 0)
        return;
    SetState(position, RowState::Waiting, true);
    QueueRow& row = *rows_[size_t(position)];
    row.texts[QueueCol::State] = reason;
    row.texts[QueueCol::StartTime].clear();
    Changed(position);
}

void FileQueue::ClearRunMarks(const QString& waitingText) {
    std::vector<int> changed;
    for (int p = 0; p < Count(); ++p) {
        QueueRow& row = *rows_[size_t(p)];
        if (!row.skipThisRun)
            continue;
        SetState(p, row.state, false);
        row.texts[QueueCol::State] = waitingText;
        changed.push_back(p);
    }
    scanFrom_ = 0;
    if (observer_ && !changed.empty())
        observer_->RowsChanged(changed);
}

int FileQueue::Reset(unsigned mask, const QString& waitingText) {
    mask &= ~unsigned(MaskHashing);
    std::vector<int> changed;
    for (int p = 0; p < Count(); ++p) {
        QueueRow& row = *rows_[size_t(p)];
        if (!(mask & MaskOf(row.state)))
            continue;
        SetState(p, RowState::Waiting, false);
        row.texts[QueueCol::State] = waitingText;
        for (int c = QueueCol::Sha1; c <= QueueCol::Speed; ++c)
            row.texts[size_t(c)].clear();
        changed.push_back(p);
    }
    if (observer_ && !changed.empty())
        observer_->RowsChanged(changed);
    return int(changed.size());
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
    // One compacting pass whatever the number of rows removed.
    size_t next = 0;
    int kept = positions.front();
    int removedBeforeScan = 0;
    for (int p = positions.front(); p < Count(); ++p) {
        if (next < positions.size() && positions[next] == p) {
            ++next;
            QueueRow& row = *rows_[size_t(p)];
            if (Pickable(row))
                waitingBytes_ -= row.size;
            keys_.remove(row.texts[QueueCol::FullPath].toUpper());
            positions_.remove(row.id);
            if (p < scanFrom_)
                ++removedBeforeScan;
            rows_[size_t(p)].reset();
            continue;
        }
        rows_[size_t(kept)] = std::move(rows_[size_t(p)]);
        positions_.insert(rows_[size_t(kept)]->id, kept);
        ++kept;
    }
    rows_.resize(size_t(kept));
    scanFrom_ -= removedBeforeScan;
    if (observer_)
        observer_->RowsRemoved(positions);
}
