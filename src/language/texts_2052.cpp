#include "language/text_tables.h"

// Simplified Chinese (PRC). "效验" is the program's word for hashing.
const TextTable kTexts2052 = Table<MUI::TextCount>({
    u"数据库已有更新。\n是否更新？",
    u"服务器连接错误。",
    u"客户端版本过低，已无法更新数据库。\n是否下载新版本？",
    u"文件效验进行中，是否关闭程序？",
    u"客户端已有新版本，建议更新。\n是否下载新版本？",
    u"版本",
    u"数据库",
    u"更新",
    u"项目",
    u"多国语言 | 语言包",
    u"项目：",
    u"大小：",
    u"效验中",
    u"已知文件",
    u"未知文件",
    u"等待效验",
    u"效验进度",
    u"全部",
    u"秒",
    u"分",
    u"小时",
    u"天",
    u"没有结果",
    u"更新进度",
    u"等待更新",
    u"正在检查更新",
    u"剩余时间",
    u"提交进度",
    u"剩余0项",
    u"产品类型",
    u"产品名称",
    u"名称",
    u"文件名",
    u"文件大小",
    u"邮寄日期 (UTC)",
    u"SHA1",
    u"文件 ID",
    u"ISO/CRC",
    u"文件路径",
    u"状态",
    u"开始时间",
    u"结束时间",
    u"耗时",
    u"速度",
    u"语言",
    u"检查更新",
    u"按状态分组",
    u"帮助",
    u"重置",
    u"清除",
    u"查询 | 下载",
    u"文件管理",
    u"提交文件信息",
    u"按语言分组",
    u"所有项目",
    u"可以下载",
    u"不能下载",
    u"关于",
    u"下载选中项目",
    u"复制选中项目的详细信息",
    u"提交",
    u"添加文件",
    u"添加文件夹",
    u"开始效验",
    u"停止效验",
    u"显示标准界面",
    u"显示高级界面",
    u"取消关键字过滤",
    u"输入关键字开始过滤",
    u"复制 SHA1",
    u"复制 ISO/CRC",
    u"复制 ed2k 哈希",
    u"复制 ed2k 链接",
    u"打开所在文件夹",
    u"导出为 CSV...",
    u"导出 SHA1 校验文件...",
    u"将文件或文件夹拖放到此处",
    u"已复制到剪贴板的链接：%1",
    u"桌面无法打开此文件夹。",
});

// The notices, in the order of Notice.
const NoticeTable kNotices2052 = Table<kNoticeCount>({
    // LinesSetAside
    u"提交列表中有 %1 行被服务器拒绝或无法校验，"
    u"已移至 %2，其余各行照常提交。",
    // RunProgress
    u"第 %1 / %2 个文件（%3 / %4）",
    // PublishedFileNotUsed
    u"无法使用发布的目录文件，改为从服务器读取目录",
    // ServerSaid
    u"服务器返回的信息：",
    // CacheNotOpened
    u"无法打开目录缓存：%1",
    // FileChanged
    u"文件在读取时被更改",
    // NotRegularFile
    u"不是普通文件",
    // FileTooLarge
    u"文件过大，无法校验（超过 256 GiB）",
    // LinkNotOpened
    u"此链接不是网页地址，未打开：%1",
    // ListNotRead
    u"无法读取 %1：%2",
    // ListNotWritten
    u"无法写入 %1：%2",
    // ListNotDeleted
    u"无法删除 %1：%2",
    // ListNotReadKeptBeside
    u"无法读取 %1：%2。此后校验的文件将记录在 %3 中，直到它可以读取。",
    // ListNotReadNothingKept
    u"无法读取 %1：%2。此后校验的文件只保留到程序退出。",
    // ListBusy
    u"无法写入 %1：另一个程序正在使用它。此更改已保留，将随下一次更改一起写入。",
});
