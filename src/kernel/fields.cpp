// The address fields counted up line by line, in any base: the tables of
// four digits, and where the counts of a call start.
#include "kernel/fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "kernel/decimal.h"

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

// Without a division: this is asked before every call.
int digits_in(std::uint64_t v, unsigned base) {
  const int bits = std::bit_width(v | 1);
  const int n = base == 10 ? kernel::digits_in(v) : base == 8 ? (bits + 2) / 3 : (bits + 3) / 4;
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

namespace {

// The runs of lines whose digits above the four lowest stay the same: the
// run's head (those digits) is one 16-byte store, and each line adds the
// four lowest from the table and its blank. For fields of at most sixteen
// digits whose line width is below base^4, as all but the widest are.
template <bool Capitals>
void fill_runs(char* text, std::size_t n, CountedFields& f) {
  const auto capitals = std::uint32_t(f.capitals);
  const auto letters = [&](std::uint32_t d) { return Capitals ? d ^ (((d & 0x40404040u) >> 1) & capitals) : d; };
  constexpr std::uint64_t blank = std::endian::native == std::endian::little ? 0x20ull << 32 : 0x20ull << 24;
  char* const end = text + n * field_room;
  while (text != end) {
    const std::size_t left = std::size_t(end - text) / field_room;
    const std::size_t run = std::min<std::size_t>(left, (f.limit - 1 - f.lower4) / f.add + 1);
    char head[16] = {};
    store(head, f.prefix[0]);
    const std::uint32_t upper = letters(f.four[f.upper4]);
    std::memcpy(head + f.above, &upper, 4);
    char* const low = text + f.above + 4;
    std::uint32_t lower4 = f.lower4;
    for (std::size_t k = 0; k < run; ++k, lower4 += f.add) {
      std::memcpy(text + k * field_room, head, 16);
      const std::uint32_t d = letters(f.four[lower4]);
      const std::uint64_t digits = std::endian::native == std::endian::little ? d : std::uint64_t(d) << 32;
      store(low + k * field_room, digits | blank);
    }
    text += run * field_room;
    f.lower4 = lower4;
    if (f.lower4 >= f.limit) {  // the run ended at the limit: the carry, as put() takes it
      f.lower4 -= f.add;
      f.step();
    }
  }
}

}  // namespace

std::size_t fill_fields(char* text, std::size_t n, CountedFields& fields) {
  CountedFields f = fields;  // in registers for the loop
  if (f.bytes != 0 && f.carry == 0 && f.above <= 8) {
    if (f.capitals != 0) {
      fill_runs<true>(text, n, f);
    } else {
      fill_runs<false>(text, n, f);
    }
  } else if (f.capitals != 0) {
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
