#pragma once
// Shared bits of the fuzz harnesses: the input as the parsers receive it, and
// a check that stops the run (a finding) when a parser breaks its own rule.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

// A copy, as a network body reaches the parsers (terminated, owned).
inline QByteArray octets(const uint8_t *data, size_t size) {
  return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

inline void verifier(bool condition, const char *regle) {
  if (!condition) {
    std::fprintf(stderr, "fuzz: rule broken: %s\n", regle);
    std::abort();
  }
}

}  // namespace Fuzz
