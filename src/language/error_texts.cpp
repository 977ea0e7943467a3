/*
 * Words system errors for the user by looking the errno up in a fixed table and joining the text
 * found with the system's own. OwnErrorText does the lookup, and its empty result means no entry,
 * on which ReasonForBox and ReasonLine fall back to the system's words alone. A table text must
 * therefore not be empty, or its code would count as unknown.
 */
#include "language/error_texts.h"

#include "language/mui.h"
#include "language/notices.h"
#include "platform/system_error.h"

#include <cerrno>

namespace {

// One errno with its text in each language; the texts are zero-terminated UTF-16, which fromUtf16
// reads up to the terminator.
struct OwnError {
    int code;
    const char16_t* english;
    const char16_t* simplified;
    const char16_t* traditional;
};

// Values that mean the same to the user share a text.
constexpr OwnError kOwnErrors[] = {
    {ENOENT, u"The file or folder does not exist", u"文件或文件夹不存在", u"檔案或資料夾不存在"},
    {EACCES, u"Access denied", u"没有访问权限", u"沒有存取權限"},
    {EPERM, u"Access denied", u"没有访问权限", u"沒有存取權限"},
    {ENOSPC, u"The disk is full", u"磁盘空间不足", u"磁碟空間不足"},
    {EDQUOT, u"The disk is full", u"磁盘空间不足", u"磁碟空間不足"},
    {EROFS, u"The disk is read-only", u"磁盘为只读", u"磁碟為唯讀"},
    {ENAMETOOLONG, u"The name or path is too long", u"文件名或路径过长", u"檔案名稱或路徑過長"},
    {EIO, u"The disk could not be read or written", u"磁盘读写错误", u"磁碟讀寫錯誤"},
    {EBUSY, u"The file is in use", u"文件正在使用中", u"檔案正在使用中"},
    {ETXTBSY, u"The file is in use", u"文件正在使用中", u"檔案正在使用中"},
    {ETIMEDOUT, u"The connection timed out", u"连接超时", u"連線逾時"},
    {ECONNREFUSED, u"The connection was refused", u"连接被拒绝", u"連線被拒絕"},
};

// "our text (the system's words)": Chinese takes full-width brackets.
QString WithSystemWords(const QString& own, const QString& system, qint32 lcid) {
    if (lcid == MUI::SimplifiedChinese || lcid == MUI::TraditionalChinese)
        return own + QChar(0xFF08) + system + QChar(0xFF09);
    return own + QStringLiteral(" (") + system + QLatin1Char(')');
}

} // namespace

QString OwnErrorText(int code, qint32 lcid) {
    // The first row with the code decides, since each branch of the switch returns; a second row
    // for the same code would not be reached.
    for (const OwnError& e : kOwnErrors) {
        if (e.code != code)
            continue;
        switch (lcid) {
        case MUI::SimplifiedChinese:
            return QString::fromUtf16(e.simplified);
        case MUI::TraditionalChinese:
            return QString::fromUtf16(e.traditional);
        default:
            return QString::fromUtf16(e.english);
        }
    }
    return QString();
}

ShownReason ReasonForBox(int code, qint32 lcid) {
    const QString own = OwnErrorText(code, lcid);
    if (own.isEmpty())
        return {SystemErrorText(code), QString()};
    return {own, SystemErrorText(code)};
}

QString ReasonLine(int code, qint32 lcid) {
    const QString own = OwnErrorText(code, lcid);
    return own.isEmpty() ? SystemErrorText(code)
                         : WithSystemWords(own, SystemErrorText(code), lcid);
}

QString ServerWordsDetails(const QString& words, qint32 lcid) {
    // Without this check the introducing sentence would stand there with nothing after it.
    if (words.isEmpty())
        return QString();
    return NoticeText(Notice::ServerSaid, lcid) + QLatin1Char('\n') + words;
}
