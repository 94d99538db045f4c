// Little-endian numbers in byte strings, as the game's binary files hold
// them, and the one checksum the game keeps over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// `bytes` bytes (1 to 8) at `at`, least significant first.
inline uint64_t GetLe(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// Writes the low `bytes` bytes of `v` over b[at..].
inline void PutLe(std::string& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Appends the low `bytes` bytes of `v`.
inline void AppendLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// FNV-1a, 64 bits: the one checksum and fingerprint of the game's files. A
// text in parts goes through it part after part, each from the last one's
// value.
inline constexpr uint64_t kFnv1a64Start = 0xcbf29ce484222325ULL;
inline uint64_t Fnv1a64(std::string_view b, uint64_t h = kFnv1a64Start) {
  for (const char c : b) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace tv
