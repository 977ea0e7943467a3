/*
 * Ties the files page to the hashing worker and the submission list. A run the page asks for
 * starts the worker, which gets its rows back through a callback; its reports reach the page
 * through HandleReport, and each file the page announces as hashed becomes a submission line. The
 * page is held by a QPointer, which turns null when it is destroyed, so later reports and language
 * changes are skipped.
 */
#include "shell/window/files_page_wiring.h"

#include "hashing/worker/hash_thread.h"
#include "language/text_numbers.h"
#include "shell/services.h"
#include "submission/submit_list.h"

FilesPageContext FilesPageWiring::ContextOf(Services& s) {
    // Matched by position: the order must follow what FilesPageContext expects.
    return {s.mui,          s.browsed.items, s.hashInfo, s.busy.hashing, s.busy.hashWorkerRunning,
            s.busy.closing, s.dialogs};
}

QWidget* FilesPageWiring::Build() {
    auto* page = new FilesPage(ContextOf(s_));
    Attach(page);
    return page;
}

void FilesPageWiring::Attach(FilesPage* page) {
    page_ = page;
    // The worker picks its rows on this thread while the window's handler is
    // attached; the guard covers a page destroyed before the window.
    connect(page, &FilesPage::hashingWanted, this, [this] {
        // The callback holds its own guarded pointer instead of `this`, so it does not depend on
        // the wiring; with the page gone it returns a default PickedFile.
        QPointer<FilesPage> files(page_);
        s_.StartHashing([files] { return files ? files->PickNextFile() : PickedFile(); });
    });
    connect(page, &FilesPage::fileHashed, this, &FilesPageWiring::FileHashed);
    connect(page, &FilesPage::runFinished, this, &FilesPageWiring::runFinished);
}

void FilesPageWiring::FileHashed(const QString& sha1, const QString& crc, const QString& fileId,
                                 qint64 size) {
    QString error;
    const bool saved =
        s_.submitList.AddSubmitLine(SubmitValuesText(sha1, crc, fileId, size), &error);
    emit lineAdded(saved, error);
}

QString FilesPageWiring::Title() const {
    return s_.mui[text::FilesManagement];
}

void FilesPageWiring::ApplyLanguage() {
    if (page_)
        page_->ApplyLanguage();
}

bool FilesPageWiring::Takes(int message) const {
    return message == WM_HASH_PROGRESS;
}

void FilesPageWiring::HandleReport(const WorkerReport& report) {
    if (page_)
        page_->HandleHashReport(report.code);
}
