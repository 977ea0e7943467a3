#include "shell/window/open_link.h"

#include "catalogue/published_file_fetch.h"
#include "language/notices.h"
#include "platform/display_format.h"
#include "platform/widgets/message_box.h"
#include "shell/services.h"

#include <QDesktopServices>
#include <QUrl>

void OpenLink(QWidget* parent, const Services& s, const QString& link) {
    // The links come from the server: only a web address reaches the
    // desktop's opener, which would open whatever a file: or other address
    // names. The result is not examined.
    if (link.trimmed().isEmpty())
        return;
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!IsWebAddress(url)) {
        ShowMessageBox(parent,
                       NoticeText(Notice::LinkNotOpened, s.mui.Language)
                           .arg(EscapedControls(BidiIsolated(link))),
                       BoxKind::Error);
        return;
    }
    if (s.dialogs.openUrl)
        s.dialogs.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}
