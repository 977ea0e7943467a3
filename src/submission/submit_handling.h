#pragma once

#include "submission/submit_list.h"

// The submission's reports.
inline constexpr int WM_SUBMIT_PROGRESS = 1424;

// The detail of a code 50 report: what became of the first line.
enum SubmitDetail : int {
    SubmitLineDone = 0,     // looked up, and inserted when the server did not know it
    SubmitLineSetAside = 1, // refused by the server, or it does not verify
};

// What the owner of the list does with each submission report: code 50
// removes the first line (or moves it to the set-aside file), code 100
// deletes the emptied file, code 1000 writes the removals still pending. Any
// other code changes nothing. Returns false with a reason when the list could
// not be saved or the file not deleted.
bool ApplySubmitReport(SubmitList& list, int code, qintptr detail = SubmitLineDone,
                       QString* error = nullptr);
