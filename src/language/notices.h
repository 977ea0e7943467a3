#pragma once

#include <QString>
#include <optional>

// Messages of ours beyond the numbered interface texts, in the same three
// languages and the same per-language files (texts_<lcid>.cpp). Each takes its
// values as %1, %2, ...
enum class Notice {
    // %1 the number of lines, %2 the file they went to.
    LinesSetAside,
    // A run's progress over the queue: %1 files done of %2, %3 bytes done of
    // %4 (sizes as shown elsewhere).
    RunProgress,
    // The catalogue's published file could not be taken; its rows are read.
    PublishedFileNotUsed,
    // Introduces a server's or driver's own words, shown after it as they are.
    ServerSaid,
    // %1 why the catalogue cache could not be opened, in our words.
    CacheNotOpened,
    // Why a file of the queue could not be hashed, when the system did not say.
    FileChanged,
    NotRegularFile,
    FileTooLarge,
    // A link from the server that is not an http or https address; %1 the link.
    LinkNotOpened,
    // The submission list's files: %1 the file, %2 why (the system's error).
    ListNotRead,
    ListNotWritten,
    ListNotDeleted,
    // %3 the file beside it where new lines go meanwhile.
    ListNotReadKeptBeside,
    ListNotReadNothingKept,
    // %1 the list, whose lock another program kept. Stays last: the language
    // tables count the notices by it.
    ListBusy,
};

// A remark on the work under way, in the interface's language whatever it
// is switched to, and its details for a tooltip.
struct StatusNote {
    std::optional<Notice> notice;
    QString detail;
};

// The notice in the language `lcid` (1033, 2052 or 1028; English otherwise).
QString NoticeText(Notice notice, qint32 lcid);
