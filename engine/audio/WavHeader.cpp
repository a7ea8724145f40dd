#include "audio/WavHeader.h"

#include <cstdint>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace zv {
namespace {

// The size a streaming writer leaves: the decoder reads the data to the end of the file.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
// The least a RIFF/WAVE file holds: its 12-byte header, a 16-byte "fmt " chunk
// and a "data" chunk header. A writer that never came back to its sizes leaves 0.
constexpr uint64_t kMinWavBytes = 44;

uint32_t le(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Formats whose block holds one sample per channel, each in whole bytes.
bool interleavedSamples(uint32_t tag) {
    return tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xFFFE;  // PCM, float, A-law, µ-law, extensible
}

}  // namespace

std::optional<std::string> wavHeaderProblem(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) return std::nullopt;
    const uint64_t fileSize = uint64_t(end);
    in.seekg(0);
    unsigned char riff[12] = {};
    if (!in.read(reinterpret_cast<char*>(riff), sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    // A writer that leaves out the pad byte after an odd last chunk still counts
    // it; one that streams writes all ones, its length unknown when it began.
    const uint32_t riffSize = le(riff + 4, 4);
    const uint64_t riffEnd = uint64_t(riffSize) + 8;
    if (riffSize != kUnknownSize && riffEnd > fileSize + 1)
        return fmt::format("taille RIFF de {} octets pour un fichier de {}", riffEnd, fileSize);
    if (riffSize != 0 && riffEnd < kMinWavBytes)
        return fmt::format("taille RIFF de {} octets, {} au moins", riffEnd, kMinWavBytes);

    bool haveFormat = false;
    for (uint64_t at = 12; at + 8 <= fileSize;) {
        unsigned char head[8];
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(head), sizeof head)) break;
        const uint64_t size = le(head + 4, 4);
        const uint64_t body = at + 8;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16) return fmt::format("bloc « fmt » de {} octets, 16 au moins", size);
            if (body + size > fileSize) return std::string("bloc « fmt » au-delà de la fin du fichier");
            unsigned char f[16];
            if (!in.read(reinterpret_cast<char*>(f), sizeof f)) break;
            const uint32_t tag = le(f, 2), channels = le(f + 2, 2), rate = le(f + 4, 4), blockAlign = le(f + 12, 2),
                           bits = le(f + 14, 2);
            if (channels == 0) return std::string("aucun canal");
            if (rate < kMinWavRate || rate > kMaxWavRate)
                return fmt::format("fréquence de {} Hz hors de {}..{}", rate, kMinWavRate, kMaxWavRate);
            if (interleavedSamples(tag) && (bits == 0 || blockAlign != channels * ((bits + 7) / 8)))
                return fmt::format("alignement de bloc {} pour {} canal(aux) de {} bits", blockAlign, channels, bits);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return std::string("bloc « data » avant le bloc « fmt »");
            if (size != kUnknownSize && body + size > fileSize)
                return fmt::format("{} octets de données annoncés, {} présents", size, fileSize - body);
            return std::nullopt;
        }
        at = body + size + (size & 1);
    }
    return std::string(haveFormat ? "aucun bloc « data »" : "aucun bloc « fmt »");
}

}  // namespace zv
