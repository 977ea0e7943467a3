#pragma once

#include "browser/widgets/browser_page.h"
#include "shell/window/page_wiring.h"

#include <QPointer>

class CacheError;
class QTimer;

// The browser page and the catalogue behind it: the start-up's load of the
// cache, the update check and the download, with their boxes and the
// blinking status picture.
class BrowserPageWiring : public PageWiring {
    Q_OBJECT
public:
    // Boxes open on `window`, which also owns the wiring.
    BrowserPageWiring(Services& services, QWidget* window);

    QWidget* Build() override;
    BrowserPage* Page() const { return page_; }

    QString Title() const override;
    void ApplyLanguage() override;
    bool Takes(int message) const override;
    void HandleReport(const WorkerReport& report) override;

private:
    void HandleStartup(int code);
    void HandleUpdateCheck(int code, const QString& failure);
    void HandleCatalogueDownload(int code, qintptr detail, const QString& failure);
    void LoadCatalogueCacheReporting();
    // The loader's message; a system error in the interface language.
    void ShowCacheError(const CacheError& e);
    void Timer1Timer();
    // Stops the blinking and shows `picture`.
    void StopBlinking(int picture);
    void ConnectFailed(const QString& failure);

    QWidget* window_;
    QPointer<BrowserPage> page_;
    QTimer* Timer1 = nullptr;
    // A cache was loaded, even one without items: an empty catalogue on the
    // server is a catalogue, not a missing one.
    bool catalogueLoaded_ = false;
};
