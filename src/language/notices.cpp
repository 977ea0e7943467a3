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
    case Notice::ServerSaid:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("服务器返回的信息：");
        case MUI::TraditionalChinese:
            return QStringLiteral("伺服器傳回的訊息：");
        default:
            return QStringLiteral("The server said:");
        }
    case Notice::CacheNotOpened:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("无法打开目录缓存：%1");
        case MUI::TraditionalChinese:
            return QStringLiteral("無法開啟目錄快取：%1");
        default:
            return QStringLiteral("The catalogue cache could not be opened: %1");
        }
    case Notice::FileChanged:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("文件在读取时被更改");
        case MUI::TraditionalChinese:
            return QStringLiteral("檔案在讀取時被變更");
        default:
            return QStringLiteral("The file changed while it was read");
        }
    case Notice::NotRegularFile:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("不是普通文件");
        case MUI::TraditionalChinese:
            return QStringLiteral("不是一般檔案");
        default:
            return QStringLiteral("Not a regular file");
        }
    case Notice::FileTooLarge:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("文件过大，无法校验（超过 256 GiB）");
        case MUI::TraditionalChinese:
            return QStringLiteral("檔案過大，無法校驗（超過 256 GiB）");
        default:
            return QStringLiteral("The file is too large to hash (over 256 GiB)");
        }
    case Notice::LinkNotOpened:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("此链接不是网页地址，未打开：%1");
        case MUI::TraditionalChinese:
            return QStringLiteral("此連結不是網頁位址，未開啟：%1");
        default:
            return QStringLiteral("This link is not a web address and was not opened: %1");
        }
    case Notice::ListNotRead:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("无法读取 %1：%2");
        case MUI::TraditionalChinese:
            return QStringLiteral("無法讀取 %1：%2");
        default:
            return QStringLiteral("Cannot read %1: %2");
        }
    case Notice::ListNotWritten:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("无法写入 %1：%2");
        case MUI::TraditionalChinese:
            return QStringLiteral("無法寫入 %1：%2");
        default:
            return QStringLiteral("Cannot write %1: %2");
        }
    case Notice::ListNotDeleted:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("无法删除 %1：%2");
        case MUI::TraditionalChinese:
            return QStringLiteral("無法刪除 %1：%2");
        default:
            return QStringLiteral("Cannot delete %1: %2");
        }
    case Notice::ListNotReadKeptBeside:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral(
                "无法读取 %1：%2。此后校验的文件将记录在 %3 中，直到它可以读取。");
        case MUI::TraditionalChinese:
            return QStringLiteral(
                "無法讀取 %1：%2。此後校驗的檔案將記錄在 %3 中，直到它可以讀取。");
        default:
            return QStringLiteral("Cannot read %1: %2. Files hashed from now on are listed in %3 "
                                  "until it can be read.");
        }
    case Notice::ListNotReadNothingKept:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral("无法读取 %1：%2。此后校验的文件只保留到程序退出。");
        case MUI::TraditionalChinese:
            return QStringLiteral("無法讀取 %1：%2。此後校驗的檔案只保留到程式結束。");
        default:
            return QStringLiteral("Cannot read %1: %2. Files hashed from now on are kept only "
                                  "until the program ends.");
        }
    case Notice::ListBusy:
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QStringLiteral(
                "无法写入 %1：另一个程序正在使用它。此更改已保留，将随下一次更改一起写入。");
        case MUI::TraditionalChinese:
            return QStringLiteral(
                "無法寫入 %1：另一個程式正在使用它。此變更已保留，將隨下一次變更一起寫入。");
        default:
            return QStringLiteral("Cannot write %1: another program is using it. The change is "
                                  "kept and written with the next one.");
        }
    }
    return QString();
}
