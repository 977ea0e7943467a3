#pragma once

#include "submission/submit_list.h"

#include <QString>

// What a failed change of the submission list could not do, in the
// interface's language `lcid`: our sentence, with the system's error in our
// words and its own after them.
QString ListFailureText(const ListFailure& failure, qint32 lcid);
