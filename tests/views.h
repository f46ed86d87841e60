// What the tests of the views share: the types --type takes, and bytes
// with the floats' special words among them.
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Type {
  std::string name;  // as --type takes it
  char kind;
  int size;
};
const std::vector<Type> types = {{"x1", 'x', 1}, {"x2", 'x', 2}, {"x4", 'x', 4}, {"x8", 'x', 8}, {"o1", 'o', 1},
                                 {"o2", 'o', 2}, {"o4", 'o', 4}, {"o8", 'o', 8}, {"u1", 'u', 1}, {"u2", 'u', 2},
                                 {"u4", 'u', 4}, {"u8", 'u', 8}, {"d1", 'd', 1}, {"d2", 'd', 2}, {"d4", 'd', 4},
                                 {"d8", 'd', 8}, {"f4", 'f', 4}, {"f8", 'f', 8}, {"b1", 'b', 1}};

// Random bytes with the floats' special words among them.
inline std::string sample(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  const char* specials[] = {"\x7f\x80\x00\x00", "\xff\x80\x00\x00", "\x7f\xc0\x00\x00", "\x7f\x80\x00\x01",
                            "\x00\x00\x00\x01", "\x80\x00\x00\x00", "\x7f\xf8\x00\x00", "\xff\xf0\x00\x00"};
  for (std::size_t at = 0; at + 8 <= n; at += 40) std::memcpy(&s[at], specials[(at / 40) % 8], 4);
  return s;
}

}  // namespace
