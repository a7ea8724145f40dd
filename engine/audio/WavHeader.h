#pragma once
// A check of a RIFF/WAVE header against the file that holds it, made before
// the decoder sees the file: the decoder trusts sizes and fields that a
// damaged or hostile file can set to anything.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zv {

// Sample rates a WAV file may declare, in Hz.
inline constexpr uint32_t kMinWavRate = 8000, kMaxWavRate = 192000;

// Why the WAV header disagrees with its file, in French; nothing when the
// header is sound, when the file is not a RIFF/WAVE file (the decoder judges
// other formats) or when it cannot be opened (the decoder says so).
std::optional<std::string> wavHeaderProblem(const std::filesystem::path& file);

}  // namespace zv
