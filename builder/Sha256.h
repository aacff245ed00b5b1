#pragma once
// SHA-256 for package fingerprints. The digest comes from libgcrypt, a kept
// library that Debian ships for Linux and for mingw-w64 alike; this header
// keeps it out of every other file, so that only Sha256.cpp names it.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vlp {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A running digest: feed it pieces in order, then take the result once.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    Sha256Digest Finish();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

Sha256Digest Sha256Of(std::span<const std::uint8_t> bytes);

// The 64 lower-case hex digits, as sha256sum prints them.
std::string HexText(const Sha256Digest& digest);

}  // namespace vlp
