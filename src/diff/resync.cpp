#include "diff/resync.h"

#include <algorithm>
#include <cstring>

namespace klimp::diff {
namespace {

constexpr unsigned table_bits = 18;  // room for twice the window's places
constexpr std::size_t first_window = 32;

inline std::uint32_t hash_at(const std::uint8_t* p, unsigned bits) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return std::uint32_t((v * 0x9e3779b97f4a7c15ull) >> (64 - bits));
}

// Whether the sides agree from a's k and b's l on: match bytes of each, or
// the same last bytes of both.
bool agree(Side a, Side b, std::size_t k, std::size_t l) {
  const std::size_t ra = a.n - k, rb = b.n - l;
  if (ra >= match_bytes && rb >= match_bytes) return std::memcmp(a.p + k, b.p + l, match_bytes) == 0;
  return a.ends && b.ends && ra == rb && std::memcmp(a.p + k, b.p + l, ra) == 0;
}

}  // namespace

bool Resync::open() { return table_.reserve(sizeof(std::uint32_t) << table_bits); }

bool Resync::within(Side a, Side b, std::size_t w, Change& best) {
  const std::size_t ka = std::min(w, a.n), lb = std::min(w, b.n);
  std::size_t cost = ~std::size_t(0);
  auto take = [&](std::size_t k, std::size_t l) {
    if (k + l < cost) {
      cost = k + l;
      best = {k, l};
    }
  };
  // Both ends, or the same last bytes of both.
  if (a.ends && b.ends) {
    for (std::size_t t = std::min({match_bytes - 1, a.n, b.n}) + 1; t-- > 0;) {
      if (a.n - t <= ka && b.n - t <= lb && (a.n - t) + (b.n - t) > 0 && agree(a, b, a.n - t, b.n - t)) {
        take(a.n - t, b.n - t);
        break;
      }
    }
  }
  // The places of b's blocks by their first eight bytes, each hash at its
  // first place; then a's blocks looked up, nearest first.
  unsigned bits = 6;
  while ((std::size_t(1) << bits) < 2 * (lb + 1) && bits < table_bits) ++bits;
  auto* const table = reinterpret_cast<std::uint32_t*>(table_.data);
  std::memset(table, 0, sizeof(std::uint32_t) << bits);
  const std::size_t lmost = b.n >= match_bytes ? std::min(lb, b.n - match_bytes) + 1 : 0;
  for (std::size_t l = lmost; l-- > 0;) table[hash_at(b.p + l, bits)] = std::uint32_t(l + 1);
  const std::size_t kmost = a.n >= match_bytes ? std::min(ka, a.n - match_bytes) + 1 : 0;
  for (std::size_t k = 0; k < kmost && k < cost; ++k) {
    if (k > 0 && k < lmost && agree(a, b, k, k)) take(k, k);
    const std::uint32_t at = table[hash_at(a.p + k, bits)];
    if (at != 0 && agree(a, b, k, at - 1)) take(k, at - 1);
  }
  return cost != ~std::size_t(0);
}

Change Resync::find(Side a, Side b) {
  if (a.n == 0 || b.n == 0) return {a.n, b.n};
  Change best{};
  for (std::size_t w = first_window;; w *= 8) {
    w = std::min(w, search_window);
    if (within(a, b, w, best)) return best;
    if (w == search_window || (w >= a.n && w >= b.n)) break;
  }
  return {std::min(search_window, a.n), std::min(search_window, b.n)};
}

}  // namespace klimp::diff
