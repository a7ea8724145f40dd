#include "core/Utf8.h"

#include <cstring>

namespace zv {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length a lead byte announces; 1 for a byte that cannot start a sequence.
size_t sequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

size_t utf8CutLength(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    if (maxBytes == 0) return 0;
    // The last lead byte before the cut: at most three continuation bytes back.
    size_t lead = maxBytes - 1;
    for (int back = 0; back < 3 && lead > 0 && isContinuation(static_cast<unsigned char>(text[lead])); ++back) --lead;
    const unsigned char c = static_cast<unsigned char>(text[lead]);
    if (isContinuation(c)) return maxBytes;  // a run of stray bytes: no character to keep whole
    return lead + sequenceLength(c) > maxBytes ? lead : maxBytes;
}

void truncateUtf8(std::string& text, size_t maxBytes) { text.resize(utf8CutLength(text, maxBytes)); }

void copyUtf8ToBuffer(std::string_view text, char* buffer, size_t bufferSize) {
    if (bufferSize == 0) return;
    const size_t n = utf8CutLength(text, bufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace zv
