#pragma once

#include "catalogue/info.h"
#include "language/mui.h"
#include "submission/submit_list.h"

#include <QWidget>
#include <atomic>
#include <memory>

// The third page ("Submit file information"): Memo2 shows exactly the lines
// of the submission list, Button3 starts the submission worker, Panel19 and
// the status icon ToolButton1 follow its progress, Timer3 blinks the icon.
// What the page reads, owned by the window and handed in.
struct SubmitPageContext {
    SubmitList& list;
    const MUI& mui;
    const Info& info; // the interface language of its notices
    const std::atomic<bool>& submitActive;
};

class SubmitPage : public QWidget {
    Q_OBJECT
public:
    explicit SubmitPage(const SubmitPageContext& context, QWidget* parent = nullptr);
    ~SubmitPage() override;

    // Brings Memo2 up to the list's current lines: appended lines are added and
    // lines removed from the front are cut, so a long list is not set anew
    // for every change.
    void RefreshMemo();
    // The same a moment later, once for a burst of changes: a run over many
    // small files changes the list hundreds of times a second.
    void ScheduleMemoRefresh();
    // Shows a failed read or save of the submission list (its lines are kept
    // in memory but would be lost at exit), once until a save succeeds again,
    // so a run over many files cannot pile boxes up.
    void ReportListResult(bool ok, const QString& error);
    // "Submit progress - Remaining 12 items" while the worker runs, else empty.
    void UpdateStatusText();
    void ApplyLanguage();

    // The window's handling of one WM_SUBMIT_PROGRESS report; `failure`:
    // why a failed run failed, shown beneath the box's text.
    void HandleSubmitReport(int code, qintptr detail = 0, const QString& failure = QString());

    // Asks for the submission unless it runs already (the click of Button3).
    void Button3Click();

signals:
    // The window starts the submission worker.
    void submissionWanted();

private:
    void ReportSetAsideLines();
    struct Private;
    std::unique_ptr<Private> d;
};
