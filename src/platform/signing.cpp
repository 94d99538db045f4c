/*
 * Works on raw bytes held in strings: Ed25519 key pairs, detached signatures and SHA-256 through
 * libsodium, plus conversion to and from hexadecimal. Every function that calls a libsodium
 * primitive runs EnsureSodium first, so callers need no set-up step. Keys and signatures passed in
 * are measured before their bare pointers reach the library, which assumes fixed sizes.
 */
#include "platform/signing.h"

#include <sodium.h>

#include <stdexcept>

#include "base/errors.h"

namespace tv {

namespace {

void EnsureSodium() {
  // Idempotent; fails only when the library cannot work at all.
  if (sodium_init() < 0) Raise(err::kDeviceIO, "libsodium");
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

SigningKeys MakeSigningKeys() {
  EnsureSodium();
  SigningKeys k;
  k.public_key.resize(crypto_sign_PUBLICKEYBYTES);
  k.secret_key.resize(crypto_sign_SECRETKEYBYTES);
  // Writes through bare pointers, so both strings must already have their full size.
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.public_key.data()),
                      reinterpret_cast<unsigned char*>(k.secret_key.data()));
  return k;
}

std::string SignMessage(std::string_view message, std::string_view secret_key) {
  EnsureSodium();
  // A shorter key would be read past its end.
  if (secret_key.size() != crypto_sign_SECRETKEYBYTES) throw std::invalid_argument("secret key");
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, Bytes(message),
                       message.size(), Bytes(secret_key));
  return sig;
}

bool SignatureValid(std::string_view message, std::string_view signature,
                    std::string_view public_key) {
  EnsureSodium();
  // Unlike signing, a wrong length here is an ordinary false, not an exception.
  if (signature.size() != crypto_sign_BYTES || public_key.size() != crypto_sign_PUBLICKEYBYTES)
    return false;
  return crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(),
                                     Bytes(public_key)) == 0;
}

std::string PublicKeyOf(std::string_view secret_key) {
  EnsureSodium();
  if (secret_key.size() != crypto_sign_SECRETKEYBYTES) throw std::invalid_argument("secret key");
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0');
  // An Ed25519 secret key in libsodium's form carries its public key, so nothing else is needed.
  crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()), Bytes(secret_key));
  return pk;
}

std::string Sha256(std::string_view data) {
  EnsureSodium();
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()), Bytes(data), data.size());
  return out;
}

std::string HexOf(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, a byte above 0x7F would give a negative index; 0xC6 becomes "c6".
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool BytesOfHex(std::string_view hex, std::string& out) {
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return false;
  // Collected apart so that `out` stays untouched on failure; empty input succeeds and empties it.
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]);
    const int lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "7f" gives 7 * 16 + 15 = 127.
    bytes += static_cast<char>(hi * 16 + lo);
  }
  out = std::move(bytes);
  return true;
}

}  // namespace tv
