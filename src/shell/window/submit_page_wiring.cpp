/*
 * Ties the submission page to the shared submission list and worker. Build loads the list but only
 * stores the result; Shown reports it later, then purges the list. Worker reports and added lines
 * reach the page through here.
 */
#include "shell/window/submit_page_wiring.h"

#include "language/text_numbers.h"
#include "shell/services.h"
#include "submission/submit_handling.h"

QWidget* SubmitPageWiring::Build() {
    page_ = new SubmitPage({s_.submitList, s_.mui, s_.info, s_.busy.submission});
    connect(page_, &SubmitPage::submissionWanted, this, [this] { s_.StartSubmission(); });
    // The path comes first: the load reads from it, and setting it afterwards would reset the
    // state the load leaves.
    s_.submitList.SetPath(s_.info.SubmitListPath);
    listLoaded_ = s_.submitList.LoadSubmitList(&listLoadError_);
    page_->RefreshMemo();
    return page_;
}

QString SubmitPageWiring::Title() const {
    return s_.mui[text::SubmitFileInformation];
}

void SubmitPageWiring::ApplyLanguage() {
    if (page_)
        page_->ApplyLanguage();
}

void SubmitPageWiring::Shown() {
    if (!page_)
        return;
    page_->ReportListResult(listLoaded_, listLoadError_);
    QString error;
    page_->ReportListResult(s_.submitList.PurgeSubmitList(&error), error);
    page_->RefreshMemo();
}

bool SubmitPageWiring::Takes(int message) const {
    return message == WM_SUBMIT_PROGRESS;
}

void SubmitPageWiring::HandleReport(const WorkerReport& report) {
    // Taken before the page is checked, so the stored failure is consumed even when the page is
    // gone.
    const QString failure = FailureOf(report);
    if (page_)
        page_->HandleSubmitReport(report.code, report.detail, failure);
}

void SubmitPageWiring::LineAdded(bool saved, const QString& error) {
    if (!page_)
        return;
    page_->ScheduleMemoRefresh();
    page_->ReportListResult(saved, error);
}

void SubmitPageWiring::SubmitNow() {
    if (page_)
        page_->Button3Click();
}
