#pragma once

#include <algorithm>
#include <vector>

// `few` merged into `many`, both already ordered by `less`, each of `few`
// after the equal ones of `many`: a binary search for each of the few, so
// that a handful placed into a million costs a few hundred comparisons
// rather than a million.
template <typename T, typename Less>
std::vector<T> MergeFewInto(const std::vector<T>& many, const std::vector<T>& few, Less less) {
    std::vector<T> merged;
    merged.reserve(many.size() + few.size());
    auto from = many.begin();
    for (const T& value : few) {
        const auto to = std::upper_bound(from, many.end(), value, less);
        merged.insert(merged.end(), from, to);
        merged.push_back(value);
        from = to;
    }
    merged.insert(merged.end(), from, many.end());
    return merged;
}
