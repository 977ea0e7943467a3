#pragma once

#include <QString>

// The system errors users meet, in our own words in each interface language.
// The system's own words are never dropped: they go behind ours, in a box's
// details or in brackets after our text.

// Our text for the errno value `code` in the language `lcid` (1033, 2052 or
// 1028; English otherwise); empty for a value we have no text for.
QString OwnErrorText(int code, qint32 lcid);

// A system error as a message box shows it: our text with the system's words
// as details; for an errno we have no text for, the system's words alone.
struct ShownReason {
    QString text;
    QString details;
};
ShownReason ReasonForBox(int code, qint32 lcid);

// A system error on one line, where there is no room for details (a queue
// row's state): "our text (the system's words)", or the system's words alone.
QString ReasonLine(int code, qint32 lcid);

// The details of a failed connection's box: the server's or driver's own
// words, after our sentence that introduces them; empty when there are none.
QString ServerWordsDetails(const QString& words, qint32 lcid);
