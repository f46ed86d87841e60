// The address fields of a call's lines as the kernels write them, one line
// after the other: the default ones from the address, or the view's text.
// Each kernel's line loop is a template over them, so that the default
// costs what it did before there was a choice.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/kernel.h"
#include "kernel/tables.h"

namespace klimp::kernel {

// Lowercase hex digits and a blank: eight of the low 32 bits of the
// address, after the digits above them where there are any (Wide: from
// 4 GiB on), which are the same for every line of a call. Below 4 GiB, the
// default.
template <bool Wide>
struct HexFields {
  static constexpr bool hex = !Wide;  // eight digits alone, from the address
  std::uint32_t address;  // the low 32 bits
  std::uint32_t step;     // the line width
  std::uint64_t prefix = 0;  // the digits above them, packed as pack() does
  std::size_t above = 0;     // how many
  std::uint32_t high = 0;    // the bits above the low 32
  std::size_t length() const { return Wide ? 9 + above : 9; }
  // Writes the next line's field and returns where the rest of its line goes.
  char* put(char* o) {
    if constexpr (Wide) {
      store(o, prefix);
      o += above;
    }
    store(o, hex8(address));
    o[8] = ' ';
    address += step;
    return o + 9;
  }
  void skip(std::size_t lines) { address += std::uint32_t(lines) * step; }
  // The fields from the next line on, for another kernel.
  Addresses rest() const { return {(std::uint64_t(high) << 32) | address}; }
};

// The wide ones from first on.
inline HexFields<true> wide_hex_fields(std::uint64_t first, int width) {
  const auto high = std::uint32_t(first >> 32);
  std::size_t above = 0;  // digits above the low eight
  while (above < 8 && (high >> (4 * above)) != 0) ++above;
  const std::uint64_t digits = hex8(high);
  std::uint64_t prefix = 0;
  if (above > 0) {
    prefix = std::endian::native == std::endian::little ? digits >> (8 * (8 - above)) : digits << (8 * (8 - above));
  }
  return {std::uint32_t(first), std::uint32_t(width), prefix, above, high};
}

// The digits of any other base (hex in capitals, decimal, octal), counted
// up line by line, for fill_fields: the eight low ones as two counts below
// base^4, each four digits from a table, after the digits above them,
// which are made again when the counts carry into them. No digits at all
// for base 0.
struct CountedFields {
  static constexpr bool hex = false;
  const std::uint32_t* four;  // four digits of each count
  std::uint32_t limit;        // base^4
  std::uint32_t upper4, lower4;
  std::uint32_t add, carry;   // what a line adds to the counts
  std::uint64_t high;         // the value above the eight low digits
  std::uint64_t capitals;     // all ones: hex letters in capitals
  std::uint64_t prefix[3];    // the digits of high, packed as pack() does
  std::size_t above;          // how many
  std::size_t bytes;          // the field's, 0 without digits
  unsigned base;

  std::size_t length() const { return bytes; }
  template <bool Capitals = true>
  char* put(char* o) {
    if (bytes == 0) return o;
    store(o, prefix[0]);
    if (above > 8) std::memcpy(o + 8, prefix + 1, 16);
    char* const low = o + above;
    std::uint64_t d = std::endian::native == std::endian::little ? four[upper4] | std::uint64_t(four[lower4]) << 32
                                                                 : std::uint64_t(four[upper4]) << 32 | four[lower4];
    if constexpr (Capitals) d ^= ((d & 0x4040404040404040ull) >> 1) & capitals;  // a letter's 0x20 off
    store(low, d);
    low[8] = ' ';
    step();
    return low + 9;
  }
  void step() {
    lower4 += add;
    upper4 += carry;
    if (lower4 >= limit) {
      lower4 -= limit;
      ++upper4;
    }
    if (upper4 >= limit) {
      upper4 -= limit;
      // By value: the fields' own address never leaves the kernel's loop,
      // where a store through char* could then be taken to change them.
      const Prefix p = prefix_of(++high, above, base, capitals != 0);
      prefix[0] = p.text[0], prefix[1] = p.text[1], prefix[2] = p.text[2];
    }
  }
  void skip(std::size_t lines) {
    if (lines <= 8) {
      for (std::size_t k = 0; k < lines; ++k) step();
    } else {
      *this = counted_fields({value() + lines * std::uint64_t(add + carry * limit), nullptr, 0, base, capitals != 0},
                             int(add + carry * limit));
    }
  }
  std::uint64_t value() const { return (high * limit + upper4) * limit + lower4; }
  Addresses rest() const { return {value(), nullptr, 0, base, capitals != 0}; }

  struct Prefix {
    std::uint64_t text[3];
  };
  static Prefix prefix_of(std::uint64_t high, std::size_t above, unsigned base, bool capitals);
  static CountedFields counted_fields(const Addresses& a, int width);
};

// The view's text, made before the call.
struct TextFields {
  static constexpr bool hex = false;
  const char* at;
  std::size_t bytes;
  std::size_t length() const { return bytes; }
  char* put(char* o) {
    std::memcpy(o, at, field_room);
    at += field_room;
    return o + bytes;
  }
  void skip(std::size_t lines) { at += field_room * lines; }
  Addresses rest() const { return {0, at, bytes}; }
};

// The bytes of each of a's fields.
std::size_t field_length(const Addresses& a);

// The fields of n lines in a's base (other than lowercase hex) into text,
// field_room bytes each, all of one length (no address among them with a
// digit more than the first's): the kernels' text fields. Returns their
// length. A loop of its own, not each kernel's: there the counts' work took
// 1.3-1.5x the time of the line.
std::size_t fill_fields(char* text, std::size_t n, const Addresses& a, int width);
// The same, counting on from where the fields of an earlier call ended.
struct CountedFields;
std::size_t fill_fields(char* text, std::size_t n, CountedFields& fields);

// Whether a's are the default fields, eight lowercase hex digits.
inline bool default_fields(const Addresses& a) {
  return a.text == nullptr && a.base == 16 && !a.upper && a.first >> 32 == 0;
}

// Runs body with the fields of a, as one of the three: eight digits alone
// cost what they did before there were others. With wide hex digits, the
// lines of the call share their address bits from 32 up; a's in another
// base have been made into text (fill_fields).
template <typename Body>
inline char* with_fields(const Addresses& a, int width, Body body) {
  if (a.text != nullptr) return body(TextFields{a.text, a.length});
  if (default_fields(a)) return body(HexFields<false>{std::uint32_t(a.first), std::uint32_t(width)});
  return body(wide_hex_fields(a.first, width));
}

}  // namespace klimp::kernel
