#pragma once

#include <QString>

// One ed2k file link, "ed2k://|file|NAME|SIZE|HASH|/", and its parts.
class ed2k {
public:
    QString Link;
    QString Name;
    QString Size;
    QString Hash;

    // Sets Link from the parts when all three are non-empty; otherwise leaves it.
    void BuildLink();
    // Splits Link at its first five bars into Name, Size and Hash; a part whose
    // closing bar is missing becomes empty. The prefix is not examined.
    void ParseLink();
};
