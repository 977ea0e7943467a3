#pragma once

#include "language/mui.h"
#include "language/notices.h"

#include <array>
#include <cstddef>

// The texts of one language live in one file: its numbered texts, in
// text-number order, and its notices, in the order of `Notice`.

// Notice::ListBusy is the last notice.
constexpr int kNoticeCount = static_cast<int>(Notice::ListBusy) + 1;

using TextTable = std::array<const char16_t*, MUI::TextCount>;
using NoticeTable = std::array<const char16_t*, kNoticeCount>;

// A table from its texts, refused at compile time unless it holds exactly
// `Count` of them: a std::array would quietly leave the last ones null.
template <int Count, std::size_t N>
constexpr std::array<const char16_t*, Count> Table(const char16_t* const (&texts)[N]) {
    static_assert(N == Count, "a language table must hold exactly one text per number");
    std::array<const char16_t*, Count> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = texts[i];
    return table;
}

extern const TextTable kTexts1033;
extern const TextTable kTexts2052;
extern const TextTable kTexts1028;

extern const NoticeTable kNotices1033;
extern const NoticeTable kNotices2052;
extern const NoticeTable kNotices1028;
