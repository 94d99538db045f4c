// Ed25519 signatures and SHA-256 (libsodium), for the league's packets.
#pragma once

#include <string>
#include <string_view>

namespace tv {

inline constexpr size_t kPublicKeyBytes = 32;
inline constexpr size_t kSecretKeyBytes = 64;
inline constexpr size_t kSignatureBytes = 64;

struct SigningKeys {
  std::string public_key;  // kPublicKeyBytes
  std::string secret_key;  // kSecretKeyBytes
};

// A new key pair from the kernel's randomness.
SigningKeys MakeSigningKeys();
// The detached signature of `message` by `secret_key` (kSecretKeyBytes).
std::string SignMessage(std::string_view message, std::string_view secret_key);
// True when `signature` is `public_key`'s over `message`; false for keys
// or signatures of the wrong length.
bool SignatureValid(std::string_view message, std::string_view signature,
                    std::string_view public_key);
// The public half of a secret key.
std::string PublicKeyOf(std::string_view secret_key);
// The 32-byte SHA-256 digest.
std::string Sha256(std::string_view data);

// Lower-case hexadecimal, and back (nothing when it is not even-length hex).
std::string HexOf(std::string_view bytes);
bool BytesOfHex(std::string_view hex, std::string& out);

}  // namespace tv
