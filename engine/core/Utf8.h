#pragma once
// Cutting UTF-8 text to a byte budget without splitting a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// The longest prefix of at most maxBytes bytes that does not end inside a
// character: a sequence that would not fit whole is dropped whole. Malformed
// bytes count as characters of one byte each.
size_t utf8CutLength(std::string_view text, size_t maxBytes);

// Cuts text in place to utf8CutLength(text, maxBytes) bytes.
void truncateUtf8(std::string& text, size_t maxBytes);

// Copies text into a fixed buffer of bufferSize bytes, terminator included,
// cut like truncateUtf8: a text field's buffer then always holds valid UTF-8.
void copyUtf8ToBuffer(std::string_view text, char* buffer, size_t bufferSize);

}  // namespace zv
