#include "shell/window/browser_page_wiring.h"

#include "catalogue/cache_format.h"
#include "catalogue/server/workers/catalogue_download.h"
#include "catalogue/server/workers/update_check.h"
#include "language/error_texts.h"
#include "language/notices.h"
#include "language/text_numbers.h"
#include "platform/enable_timer.h"
#include "platform/widgets/message_box.h"
#include "shell/services.h"
#include "shell/window/open_link.h"

#include <QTimer>

BrowserPageWiring::BrowserPageWiring(Services& services, QWidget* window)
    : PageWiring(services, window), window_(window) {}

QWidget* BrowserPageWiring::Build() {
    page_ = new BrowserPage({s_.info, s_.mui, s_.browsed.Browsed(), s_.busy.updateCheck,
                             s_.busy.download, s_.downloadStep, s_.downloadNote});
    page_->setObjectName(QStringLiteral("Panel1"));
    // Blinks the status picture while the update check or the download runs.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &BrowserPageWiring::Timer1Timer);
    return page_;
}

QString BrowserPageWiring::Title() const {
    return s_.mui[text::SearchDownload];
}

void BrowserPageWiring::ApplyLanguage() {
    if (page_)
        page_->ApplyLanguage(); // summary, status line, the page's captions
}

bool BrowserPageWiring::Takes(int message) const {
    return message == WM_UPDATE_CHECK || message == WM_CATALOGUE_DOWNLOAD || message == WM_STARTUP;
}

void BrowserPageWiring::HandleReport(const WorkerReport& report) {
    const QString failure = FailureOf(report);
    if (!page_)
        return;
    switch (report.message) {
    case WM_UPDATE_CHECK:
        HandleUpdateCheck(report.code, failure);
        break;
    case WM_CATALOGUE_DOWNLOAD:
        HandleCatalogueDownload(report.code, report.detail, failure);
        break;
    case WM_STARTUP:
        HandleStartup(report.code);
        break;
    default:
        break;
    }
}

void BrowserPageWiring::Timer1Timer() {
    if (page_ && (s_.busy.updateCheck.load() || s_.busy.download.load()))
        page_->SetStatusPicture(page_->StatusPicture() == 0 ? 1 : 0);
}

void BrowserPageWiring::StopBlinking(int picture) {
    Timer1->stop();
    page_->SetStatusPicture(picture);
}

// The update check or the download could not reach the server: the status
// picture says whether a catalogue is still on show, and a box why.
void BrowserPageWiring::ConnectFailed(const QString& failure) {
    StopBlinking(s_.browsed.items.Count() > 0 ? 0 : 2);
    ShowMessageBox(window_, s_.mui[text::ConnectFailed], BoxKind::Error,
                   ServerWordsDetails(failure, s_.mui.Language));
}

void BrowserPageWiring::LoadCatalogueCacheReporting() {
    try {
        // A missing cache, or one of another catalogue format, changes
        // nothing; either way the update check follows.
        if (LoadCatalogueCache(s_.info, s_.browsed.Browsed(), page_->LoadHooks()) ==
            CatalogueLoad::Loaded) {
            catalogueLoaded_ = true;
            page_->RebuildFromCatalogue();
        }
        s_.StartUpdateCheck();
    } catch (const CacheError& e) {
        // A damaged or unreadable cache: say what is wrong and go on without
        // it; the update check can still be started from the menu.
        page_->CatalogueLoadFailed();
        ShowCacheError(e);
    }
}

void BrowserPageWiring::ShowCacheError(const CacheError& e) {
    const QString what = QString::fromUtf8(e.what());
    if (!e.ErrorCode()) {
        ShowMessageBox(window_, what, BoxKind::Error);
        return;
    }
    // A system error in the interface language; the loader's sentence, with
    // the path and the system's words, beneath it.
    const QString reason = ReasonForBox(e.ErrorCode(), s_.mui.Language).text;
    ShowMessageBox(window_, NoticeText(Notice::CacheNotOpened, s_.mui.Language).arg(reason),
                   BoxKind::Error, what);
}

void BrowserPageWiring::HandleStartup(int code) {
    if (code != CodeStarted)
        return;
    EnableTimer(Timer1);
    page_->SetStatusPicture(0);
    LoadCatalogueCacheReporting();
}

void BrowserPageWiring::HandleUpdateCheck(int code, const QString& failure) {
    const bool hasItems = s_.browsed.items.Count() > 0;
    switch (code) {
    case CodeStarted:
        EnableTimer(Timer1);
        page_->SetStatusPicture(0);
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
                ShowMessageBox(window_, s_.mui[text::DatabaseUpdated], BoxKind::Question)) {
                s_.StartCatalogueDownload();
            } else {
                StopBlinking(0);
            }
        } else {
            StopBlinking(0);
        }
        break;
    case CodeCatalogueFormatChanged:
        StopBlinking(2);
        if (ShowMessageBox(window_, s_.mui[text::ClientTooOld], BoxKind::Question))
            OpenLink(window_, s_, s_.info.ApplicationUpdateLink);
        page_->SetStatusPicture(s_.browsed.items.Count() > 0 ? 0 : 2);
        break;
    case CodeNewerClient:
        EnableTimer(Timer1);
        if (ShowMessageBox(window_, s_.mui[text::NewerClient], BoxKind::Question))
            OpenLink(window_, s_, s_.info.ApplicationUpdateLink);
        break;
    case CodeFailed:
        ConnectFailed(failure);
        break;
    default:
        break;
    }
    page_->UpdateStatusLine();
}

void BrowserPageWiring::HandleCatalogueDownload(int code, qintptr detail, const QString& failure) {
    switch (code) {
    case CodeStarted:
        EnableTimer(Timer1);
        page_->SetStatusPicture(0);
        page_->NewCatalogueComing();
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
        StopBlinking(0);
        LoadCatalogueCacheReporting();
        break;
    case CodeFailed:
        ConnectFailed(failure);
        break;
    default:
        break;
    }
    page_->UpdateStatusLine();
}
