#pragma once

#include "submission/submit_list.h"

// What the owner of the list does with each submission report: code 50
// removes the first line, code 100 deletes the emptied file, code 1000 writes
// the removals still pending. Any other code changes nothing. Returns false
// with a reason when the list could not be saved or the file not deleted.
bool ApplySubmitReport(SubmitList& list, int code, QString* error = nullptr);
