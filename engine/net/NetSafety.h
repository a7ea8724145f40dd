#pragma once
// What a peer's bytes may become here: texts fit for a log line or a player
// list, and JSON small and shallow enough for the scripts.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zv {

inline constexpr size_t kMaxPlayerNameBytes = 32;
inline constexpr size_t kMaxWireTextBytes = 256;
inline constexpr size_t kMaxWireJsonBytes = 64 * 1024;
inline constexpr int kMaxWireJsonDepth = 64;

// Valid UTF-8 without control characters, cut to maxBytes on a character
// boundary: broken sequences and control characters are left out.
std::string cleanWireText(std::string_view text, size_t maxBytes = kMaxWireTextBytes);

// False when the text is over kMaxWireJsonBytes or nests deeper than
// kMaxWireJsonDepth; otherwise out is the value, null for a text that does
// not parse.
bool parseWireJson(std::string_view text, nlohmann::json& out);

}  // namespace zv
