/*
 * Picks a notice's text from the table of the requested language, English by default; the %1
 * markers are left in for the caller to fill.
 */
#include "language/notices.h"

#include "language/text_tables.h"

QString NoticeText(Notice notice, qint32 lcid) {
    const NoticeTable* table = &kNotices1033;
    if (lcid == MUI::SimplifiedChinese)
        table = &kNotices2052;
    else if (lcid == MUI::TraditionalChinese)
        table = &kNotices1028;
    const int index = static_cast<int>(notice);
    if (index < 0 || index >= kNoticeCount)
        return QString();
    return QString::fromUtf16((*table)[index]);
}
