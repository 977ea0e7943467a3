#pragma once

#include "language/mui.h"

// One table per language, in text-number order.
using TextTable = std::array<const char16_t*, MUI::TextCount>;

extern const TextTable kTexts1033;
extern const TextTable kTexts2052;
extern const TextTable kTexts1028;
