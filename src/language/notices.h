#pragma once

#include <QString>

// Messages of ours beyond the numbered interface texts, in the same three
// languages. Each takes its values as %1, %2, ...
enum class Notice {
    // %1 the number of lines, %2 the file they went to.
    LinesSetAside,
};

// The notice in the language `lcid` (1033, 2052 or 1028; English otherwise).
QString NoticeText(Notice notice, qint32 lcid);
