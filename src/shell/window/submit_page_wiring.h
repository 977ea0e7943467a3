#pragma once

#include "shell/window/page_wiring.h"
#include "submission/widgets/submit_page.h"

#include <QPointer>

// The submission page: the submission list loaded from its file, the
// submission worker on request and its reports.
class SubmitPageWiring : public PageWiring {
    Q_OBJECT
public:
    using PageWiring::PageWiring;

    QWidget* Build() override;
    SubmitPage* Page() const { return page_; }

    QString Title() const override;
    void ApplyLanguage() override;
    // Says why the list could not be read, then drops what was submitted.
    void Shown() override;
    bool Takes(int message) const override;
    void HandleReport(const WorkerReport& report) override;

    // A line was added to the list elsewhere (a hashed file).
    void LineAdded(bool saved, const QString& error);
    // Submits now, as if "Submit" had been pressed.
    void SubmitNow();

private:
    QPointer<SubmitPage> page_;
    bool listLoaded_ = true;
    QString listLoadError_; // why Submit.list could not be read, shown with the window
};
