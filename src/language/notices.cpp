#include "language/notices.h"

#include "language/mui.h"

QString NoticeText(Notice notice, qint32 lcid) {
    switch (notice) {
    case Notice::LinesSetAside:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("提交列表中有 %1 行被服务器拒绝或无法校验，"
                                  "已移至 %2，其余各行照常提交。");
        case MUI::TraditionalChinese:
            return QStringLiteral("提交列表中有 %1 行被伺服器拒絕或無法校驗，"
                                  "已移至 %2，其餘各行照常提交。");
        default:
            return QStringLiteral("%1 line(s) of the submission list were refused by the server "
                                  "or could not be verified. They were moved to %2; the other "
                                  "lines were submitted as usual.");
        }
    case Notice::RunProgress:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("第 %1 / %2 个文件（%3 / %4）");
        case MUI::TraditionalChinese:
            return QStringLiteral("第 %1 / %2 個檔案（%3 / %4）");
        default:
            return QStringLiteral("%1 of %2 files (%3 of %4)");
        }
    case Notice::PublishedFileNotUsed:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("无法使用发布的目录文件，改为从服务器读取目录");
        case MUI::TraditionalChinese:
            return QStringLiteral("無法使用發佈的目錄檔案，改為從伺服器讀取目錄");
        default:
            return QStringLiteral("The published catalogue file could not be used; reading the "
                                  "catalogue from the server instead");
        }
    }
    return QString();
}
