#pragma once

#include "hashing/worker/file_queue.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

class GroupedListView;

// Keeps ListView2 (a GroupedListView) in step with the queue: row i of the
// view's model is row i of the queue.
//
// Appends and changes are gathered and applied a moment later in one go, so
// that a view of 100,000 rows is laid out a few times a second during a long
// add or a run over many small files instead of once per file. Removals are
// applied at once, because they shift positions. Many changes at a time
// rebuild the model instead of touching it row by row. Until a changed row is
// applied it keeps showing the texts it had, so that its texts, its picture
// and its group always change together.
//
// The model moves a row between groups by taking it out and putting it back,
// which on its own would drop the row's selection (and let the view select a
// neighbour); every update therefore keeps the selection on the rows that
// stay, and runs "quietly": the page ignores the selection signals meanwhile,
// so the details area changes only when the user selects.
class QueueListMirror : public QObject, public QueueObserver {
    Q_OBJECT
public:
    QueueListMirror(const FileQueue& queue, GroupedListView* view, QObject* parent = nullptr);

    void RowAppended(int position) override;
    void RowChanging(int position) override;
    void RowsChanged(const std::vector<int>& positions) override;
    void RowsRemoved(const std::vector<int>& positions) override;

    // Applies what is pending now.
    void Sync();
    // True while the mirror changes the view's rows or selection.
    bool Quiet() const { return quiet_; }
    // Runs `change` (e.g. switching group view) quietly, keeping the
    // selection on the same rows.
    void RunQuietly(const std::function<void()>& change);

    // How long changes wait before they are shown.
    static constexpr int kDelayMs = 200;

private:
    void Schedule();
    void Rebuild();
    void UpdateRow(int position);
    // Runs `change` quietly; `remap` maps an old selected position to its new
    // one (-1: gone).
    void Quietly(const std::function<void()>& change, const std::function<int(int)>& remap);

    const FileQueue& queue_;
    GroupedListView* view_;
    QTimer timer_;
    QSet<quint64> dirty_; // ids of rows in the model whose texts or state changed
    // The texts the model shows for changed rows until they are applied, by id.
    QHash<quint64, QStringList> shown_;
    bool rebuild_ = false;
    bool quiet_ = false;
};
