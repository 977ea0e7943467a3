#pragma once

// The widths of the catalogue's text columns in UTF-16 units, the same on
// every server. The server statements refuse a longer text before sending it,
// and the cache's limits admit every catalogue whose texts fit them.
namespace text_width {

inline constexpr int kLongChars = 1000; // names and links
inline constexpr int kShortChars = 64;  // hashes, sizes, versions

} // namespace text_width
