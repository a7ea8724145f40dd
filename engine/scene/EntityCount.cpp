/*
 * Counts the elements of a scene's top-level "entities" array by running the JSON library's SAX
 * parser over the text. The handler keeps just the nesting depth, the last top-level key and the
 * count. The limit check compares the number of opening braces first and parses only when that
 * exceeds the limit.
 */
#include "scene/EntityCount.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

namespace zv::serial {

namespace {

// Follows the nesting and counts the values that start directly inside a
// top-level "entities" array; builds nothing.
struct EntityCounter {
    using json = nlohmann::json;
    size_t depth = 0, count = 0;
    bool entitiesKey = false;   // the last key at depth 1 was "entities"
    size_t entitiesDepth = 0;   // depth inside that array, 0 when outside

    void value() {
        if (entitiesDepth != 0 && depth == entitiesDepth) ++count;
    }
    bool open(bool array) {
        // A container is itself a value of its parent, so it is counted before the depth goes up.
        // In {"entities": [{"a": 1}, 5]} the object and the 5 are met at depth 2 and counted, the
        // 1 at depth 3 is not, giving 2.
        value();
        ++depth;
        if (array && depth == 2 && entitiesKey) entitiesDepth = 2;
        return true;
    }
    bool close() {
        // Tested before the decrement, while depth still refers to the container being closed.
        if (depth == entitiesDepth) entitiesDepth = 0;
        --depth;
        return true;
    }
    bool null() { return value(), true; }
    bool boolean(bool) { return value(), true; }
    bool number_integer(json::number_integer_t) { return value(), true; }
    bool number_unsigned(json::number_unsigned_t) { return value(), true; }
    bool number_float(json::number_float_t, const json::string_t&) { return value(), true; }
    bool string(json::string_t&) { return value(), true; }
    bool binary(json::binary_t&) { return value(), true; }
    bool start_object(size_t) { return open(false); }
    bool end_object() { return close(); }
    bool start_array(size_t) { return open(true); }
    bool end_array() { return close(); }
    bool key(json::string_t& k) {
        if (depth == 1) entitiesKey = k == "entities";
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

size_t countDocumentEntities(std::string_view text) {
    EntityCounter counter;
    // Malformed text ends the parse through parse_error, and whatever was counted until then is
    // discarded.
    if (!nlohmann::json::sax_parse(text, &counter, nlohmann::json::input_format_t::json, true, false)) return 0;
    return counter.count;
}

bool mayHoldMoreEntities(std::string_view text, size_t limit, size_t& counted) {
    // On this early return counted is not written.
    if (size_t(std::count(text.begin(), text.end(), '{')) <= limit) return false;
    counted = countDocumentEntities(text);
    return counted > limit;
}

}  // namespace zv::serial
