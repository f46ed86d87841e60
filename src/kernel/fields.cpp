// The address fields counted up line by line, in any base: the tables of
// four digits, and where the counts of a call start.
#include "kernel/fields.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace klimp::kernel {
namespace {

// Four digits of every value below base^4, packed as pack() does: constant
// data of the program, whose pages only the dumps in that base touch.
template <unsigned Base>
constexpr std::array<std::uint32_t, Base * Base * Base * Base> make_four() {
  std::array<std::uint32_t, Base * Base * Base * Base> t{};
  for (unsigned v = 0; v < t.size(); ++v) {
    const char four[] = {digits[v / (Base * Base * Base)], digits[v / (Base * Base) % Base], digits[v / Base % Base],
                         digits[v % Base], 0};
    t[v] = pack<std::uint32_t>(four);
  }
  return t;
}

constexpr auto decimal4 = make_four<10>();
constexpr auto octal4 = make_four<8>();

// The fewest digits of each base's fields.
constexpr int least_digits(unsigned base) { return base == 16 ? 8 : base == 10 ? 10 : 11; }

int digits_in(std::uint64_t v, unsigned base) {
  int n = 1;
  for (; v >= base; v /= base) ++n;
  return std::max(n, least_digits(base));
}

}  // namespace

CountedFields::Prefix CountedFields::prefix_of(std::uint64_t v, std::size_t above, unsigned base, bool capitals) {
  char text[24] = {};
  for (std::size_t k = above; k > 0; --k, v /= base) {
    const char d = digits[v % base];
    text[k - 1] = capitals && d >= 'a' ? char(d - 0x20) : d;
  }
  Prefix p;
  std::memcpy(p.text, text, sizeof p.text);
  return p;
}

CountedFields CountedFields::counted_fields(const Addresses& a, int width) {
  CountedFields f{};
  f.base = a.base;
  if (a.base == 0) return f;  // no digits
  const std::uint32_t b = a.base;
  f.four = b == 16 ? hex4.data() : b == 10 ? decimal4.data() : octal4.data();
  f.limit = b * b * b * b;
  const auto step = std::uint32_t(width);
  f.add = step % f.limit;
  f.carry = step / f.limit;
  f.capitals = a.upper ? ~0ull : 0;
  const std::uint64_t low8 = std::uint64_t(f.limit) * f.limit;
  f.high = a.first / low8;
  f.upper4 = std::uint32_t(a.first % low8 / f.limit);
  f.lower4 = std::uint32_t(a.first % f.limit);
  const int length = digits_in(a.first, b);
  f.above = std::size_t(length - 8);
  f.bytes = std::size_t(length) + 1;
  const Prefix p = prefix_of(f.high, f.above, b, a.upper);
  std::memcpy(f.prefix, p.text, sizeof f.prefix);
  return f;
}

std::size_t fill_fields(char* text, std::size_t n, CountedFields& fields) {
  CountedFields f = fields;  // in registers for the loop
  if (f.capitals != 0) {
    for (std::size_t k = 0; k < n; ++k, text += field_room) f.put<true>(text);
  } else {
    for (std::size_t k = 0; k < n; ++k, text += field_room) f.put<false>(text);
  }
  fields = f;
  return f.length();
}

std::size_t fill_fields(char* text, std::size_t n, const Addresses& a, int width) {
  CountedFields fields = CountedFields::counted_fields(a, width);
  return fill_fields(text, n, fields);
}

std::size_t field_length(const Addresses& a) {
  if (a.text != nullptr) return a.length;
  if (a.base == 0) return 0;
  return std::size_t(digits_in(a.first, a.base)) + 1;
}

}  // namespace klimp::kernel
