#pragma once
// Numbers for the JSON the engine writes. The JSON library holds doubles and
// prints them with an algorithm that is not always the shortest: a float
// stored as-is widens to its exact binary value, so 0.8f comes out as
// 0.800000011920929 in a file a player may open.

#include <string>

#include <nlohmann/json.hpp>

namespace zv {

// The JSON number holding the double of the float's shortest text, so that
// writeJson prints that text and the engine's readers (which take a double and
// narrow it) get the same float back. NaN and infinities are kept (written null).
nlohmann::json jsonFloat(float value);

// The document laid out as the library's dump(indent) lays it out (indent < 0:
// on one line), invalid UTF-8 in texts replaced, except that every
// floating-point number is the shortest text that reads back as the same double.
std::string writeJson(const nlohmann::json& document, int indent);

}  // namespace zv
