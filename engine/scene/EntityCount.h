#pragma once
// Counting a scene text's entities without building its document, so that
// one holding more than the world can ever hold is refused before the
// memory for it is taken.

#include <cstddef>
#include <string_view>

namespace zv::serial {

// The number of elements of the top-level "entities" array (of every such
// member); 0 for text that is not JSON.
size_t countDocumentEntities(std::string_view text);
// True when the text may hold more than `limit` entities: a cheap bound
// first (every entity object opens a brace), the count only past it.
bool mayHoldMoreEntities(std::string_view text, size_t limit, size_t& counted);

}  // namespace zv::serial
