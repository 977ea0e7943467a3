#include "language/text_tables.h"

// Traditional Chinese (Taiwan). "效驗" is the program's word for hashing.
const TextTable kTexts1028 = Table<MUI::TextCount>({
    u"資料庫已有更新。\n是否更新？",
    u"伺服器連接錯誤。",
    u"用戶端版本過低，已無法更新資料庫。\n是否下載新版本？",
    u"文檔效驗進行中，是否關閉程式？",
    u"用戶端已有新版本，建議更新。\n是否下載新版本？",
    u"版本",
    u"資料庫",
    u"更新",
    u"項目",
    u"多國語言 | 語言包",
    u"項目：",
    u"大小：",
    u"效驗中",
    u"已知文件",
    u"未知文件",
    u"等待效驗",
    u"效驗進度",
    u"全部",
    u"秒",
    u"分",
    u"小時",
    u"天",
    u"沒有結果",
    u"更新進度",
    u"等待更新",
    u"正在檢查更新",
    u"剩餘時間",
    u"提交進度",
    u"剩餘0項",
    u"產品類型",
    u"產品名稱",
    u"名稱",
    u"檔案名稱",
    u"檔案大小",
    u"郵寄日期 (UTC)",
    u"SHA1",
    u"檔案 ID",
    u"ISO/CRC",
    u"檔案路徑",
    u"狀態",
    u"開始時間",
    u"結束時間",
    u"耗時",
    u"速度",
    u"語言",
    u"檢查更新",
    u"按狀態分組",
    u"說明",
    u"重設",
    u"清除",
    u"查詢 | 下載",
    u"文檔管理",
    u"提交文檔資訊",
    u"按語言分組",
    u"所有項目",
    u"可以下載",
    u"不能下載",
    u"關於",
    u"下載選中項目",
    u"複製選中項目的詳細資訊",
    u"提交",
    u"新增文檔",
    u"新增資料夾",
    u"開始效驗",
    u"停止效驗",
    u"顯示標準介面",
    u"顯示高級介面",
    u"取消關鍵字過濾",
    u"輸入關鍵字開始過濾",
    u"複製 SHA1",
    u"複製 ISO/CRC",
    u"複製 ed2k 雜湊",
    u"複製 ed2k 連結",
    u"開啟所在資料夾",
    u"匯出為 CSV...",
    u"匯出 SHA1 校驗檔...",
    u"將檔案或資料夾拖放到此處",
    u"已複製到剪貼簿的連結：%1",
    u"桌面無法開啟此資料夾。",
});

// The notices, in the order of Notice.
const NoticeTable kNotices1028 = Table<kNoticeCount>({
    // LinesSetAside
    u"提交列表中有 %1 行被伺服器拒絕或無法校驗，"
    u"已移至 %2，其餘各行照常提交。",
    // RunProgress
    u"第 %1 / %2 個檔案（%3 / %4）",
    // PublishedFileNotUsed
    u"無法使用發佈的目錄檔案，改為從伺服器讀取目錄",
    // ServerSaid
    u"伺服器傳回的訊息：",
    // CacheNotOpened
    u"無法開啟目錄快取：%1",
    // FileChanged
    u"檔案在讀取時被變更",
    // NotRegularFile
    u"不是一般檔案",
    // FileTooLarge
    u"檔案過大，無法校驗（超過 256 GiB）",
    // LinkNotOpened
    u"此連結不是網頁位址，未開啟：%1",
    // ListNotRead
    u"無法讀取 %1：%2",
    // ListNotWritten
    u"無法寫入 %1：%2",
    // ListNotDeleted
    u"無法刪除 %1：%2",
    // ListNotReadKeptBeside
    u"無法讀取 %1：%2。此後校驗的檔案將記錄在 %3 中，直到它可以讀取。",
    // ListNotReadNothingKept
    u"無法讀取 %1：%2。此後校驗的檔案只保留到程式結束。",
    // ListBusy
    u"無法寫入 %1：另一個程式正在使用它。此變更已保留，將隨下一次變更一起寫入。",
});
