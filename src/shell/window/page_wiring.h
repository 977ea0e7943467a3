#pragma once

#include "platform/worker_report.h"

#include <QObject>
#include <QString>

class QWidget;
class Services;

// One page of the window as the window sees it: the window builds,
// re-captions and feeds every page alike, so a page is added by registering
// its wiring in TForm1::BuildPages. A wiring hands its page what it reads
// from the services and turns the page's requests into work; the pages
// themselves never see the shell.
class PageWiring : public QObject {
    Q_OBJECT
public:
    explicit PageWiring(Services& services, QObject* parent = nullptr);

    // Makes the page and connects its requests; the window gives it a tab.
    virtual QWidget* Build() = 0;
    // The tab's caption in the interface language of the moment.
    virtual QString Title() const = 0;
    // After a language switch, once the new texts are loaded.
    virtual void ApplyLanguage() = 0;
    // Once the window is first on the screen: boxes opened here belong on it.
    virtual void Shown() {}
    // Whether the page handles a worker report of this kind (WM_...); each
    // report goes to the first page that takes it.
    virtual bool Takes(int message) const;
    virtual void HandleReport(const WorkerReport& report);

protected:
    // Why a worker's run failed, for a box's details; empty for any other
    // report. Taken once: call it once per report.
    QString FailureOf(const WorkerReport& report);

    Services& s_;
};
