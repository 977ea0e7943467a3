#include "shell/window/form1.h"

#include "browser/widgets/browser_page.h"
#include "catalogue/cache_format.h"
#include "catalogue/server/catalogue_download.h"
#include "catalogue/server/update_check.h"
#include "hashing/widgets/files_page.h"
#include "hashing/worker/hash_thread.h"
#include "language/error_texts.h"
#include "language/notices.h"
#include "language/text_numbers.h"
#include "platform/enable_timer.h"
#include "platform/widgets/message_box.h"
#include "shell/services.h"
#include "submission/submit_handling.h"
#include "submission/widgets/submit_page.h"

#include <QTimer>

void TForm1::HandleWorkerMessage(const WorkerReport& report) {
    switch (report.message) {
    case WM_UPDATE_CHECK:
        HandleUpdateCheck(report.code, FailureOf(report));
        break;
    case WM_CATALOGUE_DOWNLOAD:
        HandleCatalogueDownload(report.code, report.detail, FailureOf(report));
        break;
    case WM_HASH_PROGRESS:
        Files->HandleHashReport(report.code);
        break;
    case WM_SUBMIT_PROGRESS:
        Submission->HandleSubmitReport(report.code, report.detail, FailureOf(report));
        break;
    case WM_STARTUP:
        HandleStartup(report.code);
        break;
    default:
        break;
    }
}

QString TForm1::FailureOf(const WorkerReport& report) {
    return report.code == CodeFailed ? s_.failures.Take(report.detail) : QString();
}

void TForm1::LoadCatalogueCacheReporting() {
    try {
        // A missing cache, or one of another catalogue format, changes
        // nothing; either way the update check follows.
        if (LoadCatalogueCache(s_.info, s_.browsed.Browsed(), Browser->LoadHooks()) ==
            CatalogueLoad::Loaded) {
            catalogueLoaded_ = true;
            Browser->RebuildFromCatalogue();
        }
        s_.StartUpdateCheck();
    } catch (const CacheError& e) {
        // A damaged or unreadable cache: say what is wrong and go on without
        // it; the update check can still be started from the menu.
        Browser->CatalogueLoadFailed();
        ShowCacheError(e);
    }
}

void TForm1::ShowCacheError(const CacheError& e) {
    const QString what = QString::fromUtf8(e.what());
    if (!e.ErrorCode()) {
        ShowMessageBox(this, what, BoxKind::Error);
        return;
    }
    // A system error in the interface language; the loader's sentence, with
    // the path and the system's words, beneath it.
    const QString reason = ReasonForBox(e.ErrorCode(), s_.mui.Language).text;
    ShowMessageBox(this, NoticeText(Notice::CacheNotOpened, s_.mui.Language).arg(reason),
                   BoxKind::Error, what);
}

void TForm1::HandleStartup(int code) {
    if (code != CodeStarted)
        return;
    EnableTimer(Timer1);
    Browser->SetStatusPicture(0);
    LoadCatalogueCacheReporting();
}

void TForm1::HandleUpdateCheck(int code, const QString& failure) {
    const bool hasItems = s_.browsed.items.Count() > 0;
    switch (code) {
    case CodeStarted:
        EnableTimer(Timer1);
        Browser->SetStatusPicture(0);
        break;
    case CodeFinished:
        // Judged by the cache rather than by its items: an empty catalogue
        // would otherwise be downloaded again after every download.
        if (!catalogueLoaded_) {
            EnableTimer(Timer1);
            s_.StartCatalogueDownload();
        } else if (s_.info.DatabaseUpdate < s_.info.ServerDatabaseUpdate) {
            EnableTimer(Timer1);
            // With no items there is nothing to keep, so nothing to ask.
            if (!hasItems ||
                ShowMessageBox(this, s_.mui[text::DatabaseUpdated], BoxKind::Question)) {
                s_.StartCatalogueDownload();
            } else {
                Timer1->stop();
                Browser->SetStatusPicture(0);
            }
        } else {
            Timer1->stop();
            Browser->SetStatusPicture(0);
        }
        break;
    case CodeCatalogueFormatChanged:
        Timer1->stop();
        Browser->SetStatusPicture(2);
        if (ShowMessageBox(this, s_.mui[text::ClientTooOld], BoxKind::Question))
            OpenLink(s_.info.ApplicationUpdateLink);
        Browser->SetStatusPicture(s_.browsed.items.Count() > 0 ? 0 : 2);
        break;
    case CodeNewerClient:
        EnableTimer(Timer1);
        if (ShowMessageBox(this, s_.mui[text::NewerClient], BoxKind::Question))
            OpenLink(s_.info.ApplicationUpdateLink);
        break;
    case CodeFailed:
        Timer1->stop();
        Browser->SetStatusPicture(hasItems ? 0 : 2);
        ShowMessageBox(this, s_.mui[text::ConnectFailed], BoxKind::Error,
                       ServerWordsDetails(failure, s_.mui.Language));
        break;
    default:
        break;
    }
    Browser->UpdateStatusLine();
}

void TForm1::HandleCatalogueDownload(int code, qintptr detail, const QString& failure) {
    switch (code) {
    case CodeStarted:
        EnableTimer(Timer1);
        Browser->SetStatusPicture(0);
        Browser->NewCatalogueComing();
        s_.downloadStep = 0;
        s_.downloadNote = {};
        break;
    case CodeProgress:
        EnableTimer(Timer1);
        s_.downloadStep = static_cast<int>(detail);
        // The worker waits while this is handled: what it told is settled.
        if (s_.downloadPublished.kind == PublishedFileOutcome::Kind::NotUsed)
            s_.downloadNote = {Notice::PublishedFileNotUsed, s_.downloadPublished.detail};
        break;
    case CodeFinished:
        Timer1->stop();
        Browser->SetStatusPicture(0);
        LoadCatalogueCacheReporting();
        break;
    case CodeFailed:
        Timer1->stop();
        Browser->SetStatusPicture(s_.browsed.items.Count() > 0 ? 0 : 2);
        ShowMessageBox(this, s_.mui[text::ConnectFailed], BoxKind::Error,
                       ServerWordsDetails(failure, s_.mui.Language));
        break;
    default:
        break;
    }
    Browser->UpdateStatusLine();
}
