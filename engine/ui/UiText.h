#pragma once
// Text substitution shared by UI nodes and dialogue lines.

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace zv {

using UiVars = std::map<std::string, nlohmann::json>;
using TextResolver = std::function<std::string(const std::string&)>;

// The text goes through the resolver first (translateShownText: "@key" or the
// text itself as key); then each "{name}" becomes the value
// of name in localVars, else uiVars, else nothing.
std::string substituteText(const std::string& text, const UiVars& uiVars, const UiVars* localVars,
                           const TextResolver& resolver);
// A variable's value as shown in a text.
std::string uiValueText(const nlohmann::json& value);

// The characters a file name cannot hold become '_', leading spaces and
// trailing spaces and dots go; "Jeu" when nothing is left.
std::string sanitizeFileName(const std::string& name);

}  // namespace zv
