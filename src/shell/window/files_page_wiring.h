#pragma once

#include "hashing/widgets/files_page.h"
#include "shell/window/page_wiring.h"

#include <QPointer>

// The files page: its hashing worker on request, the worker's reports, and
// every hashed file's line added to the submission list.
class FilesPageWiring : public PageWiring {
    Q_OBJECT
public:
    using PageWiring::PageWiring;

    // What the page reads from the services.
    static FilesPageContext ContextOf(Services& services);

    QWidget* Build() override;
    // Connects a page made elsewhere (tests and benchmarks make their own).
    void Attach(FilesPage* page);
    FilesPage* Page() const { return page_; }

    QString Title() const override;
    void ApplyLanguage() override;
    bool Takes(int message) const override;
    void HandleReport(const WorkerReport& report) override;

signals:
    // A hashed file's line was added to the submission list, or failed to be
    // saved (`error` says why).
    void lineAdded(bool saved, const QString& error);
    // The page's run ended with every row done.
    void runFinished();

private:
    void FileHashed(const QString& sha1, const QString& crc, const QString& fileId, qint64 size);

    // The page may be destroyed before its wiring.
    QPointer<FilesPage> page_;
};
