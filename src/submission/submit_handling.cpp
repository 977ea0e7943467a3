/*
 * Maps each submission report to one operation on the list and passes back its result.
 */
#include "submission/submit_handling.h"

#include "platform/worker_report.h"

bool ApplySubmitReport(SubmitList& list, int code, qintptr detail, QString* error) {
    switch (code) {
    case CodeProgress:
        // Either way the first line goes, so reports must follow list order.
        return detail == SubmitLineSetAside ? list.SetAsideFirstSubmitLine(error)
                                            : list.RemoveFirstSubmitLine(error);
    case CodeFinished:
        return list.DeleteSubmitListFile(error);
    case CodeFailed:
        return list.Flush(error);
    default:
        return true;
    }
}
