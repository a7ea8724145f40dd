#pragma once
// The start-up window's text rules, apart from its drawing.

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// A command's keys as typed: split at each comma, spaces trimmed at both
// ends of each piece, empty pieces dropped, letter case kept.
std::vector<std::string> parseKeyList(std::string_view text);
// The keys as the field shows them, joined by ", ".
std::string joinKeyList(const std::vector<std::string>& keys);
// Loading tips as typed: one per line, empty lines dropped; a last line
// without a line break counts too.
std::vector<std::string> parseTipLines(std::string_view text);
// Each tip followed by a line break.
std::string joinTipLines(const std::vector<std::string>& tips);

}  // namespace zv
