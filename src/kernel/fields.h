// The address fields of a call's lines as the kernels write them, one line
// after the other: the default ones from the address, or the view's text.
// Each kernel's line loop is a template over the two, so that the default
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
// 4 GiB on), which are the same for every line of a call.
template <bool Wide>
struct HexFields {
  static constexpr bool hex = true;
  std::uint32_t address;  // the low 32 bits
  std::uint32_t step;     // the line width
  std::uint64_t prefix;   // the digits above them, packed as pack() does
  std::size_t above;      // how many
  std::uint32_t high;     // the bits above the low 32
  std::size_t length() const { return Wide ? 9 + above : 9; }
  // Writes the digits above the low eight, and returns where those go.
  char* put_prefix(char* o) const {
    if constexpr (!Wide) return o;
    store(o, prefix);
    return o + above;
  }
  // Writes the next line's field and returns where the rest of its line goes.
  char* put(char* o) {
    o = put_prefix(o);
    store(o, hex8(address));
    o[8] = ' ';
    address += step;
    return o + 9;
  }
  void skip(std::size_t lines) { address += std::uint32_t(lines) * step; }
  // The fields from the next line on, for another kernel.
  Addresses rest() const { return {(std::uint64_t(high) << 32) | address, nullptr, length()}; }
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

// The default fields from first on.
inline HexFields<true> hex_fields(std::uint64_t first, int width) {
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

// The bytes of each of a's fields.
inline std::size_t field_length(const Addresses& a) { return a.text ? a.length : hex_fields(a.first, 1).length(); }

// Runs body with the fields of a, as one of the three: eight digits alone
// cost what they did before there were others.
template <typename Body>
inline char* with_fields(const Addresses& a, int width, Body body) {
  if (a.text != nullptr) return body(TextFields{a.text, a.length});
  if (a.first >> 32 == 0) return body(HexFields<false>{std::uint32_t(a.first), std::uint32_t(width), 0, 0, 0});
  return body(hex_fields(a.first, width));
}

}  // namespace klimp::kernel
