// A deliberately plain formatter, written from the format rules one byte at
// a time with printf conversions, against which the fast one is checked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace reference {

inline std::string fmt(const char* f, unsigned long long v) {
  char b[32];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

inline bool lead(unsigned b) { return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc); }

// One line of the given mode: 0 hex-and-text, 1 C, 2 DEFB, 3 DB.
inline std::string line(const std::uint8_t* p, int n, int w, int mode, bool sjis, unsigned long long addr) {
  std::string s;
  switch (mode) {
    case 0: {
      s += fmt("%08llx ", addr);
      for (int i = 0; i < w; ++i) s += i < n ? fmt("%02llx ", p[i]) : "   ";
      bool pending = false;
      for (int i = 0; i < w; ++i) {
        if (i >= n) {
          s += ' ';
          continue;
        }
        const unsigned b = p[i];
        if (b < 0x20) {
          s += '.';
          pending = false;
        } else if (!sjis) {
          s += char(b);
        } else if (pending) {
          s += char(b);
          pending = false;
        } else {
          if (lead(b)) pending = true;
          s += (pending && i == n - 1) ? ' ' : char(b);
        }
      }
      s += '\n';
      break;
    }
    case 1:
      s += '\t';
      for (int i = 0; i < n; ++i) s += fmt("0x%02llx,", p[i]);
      s += '\n';
      break;
    case 2:
    case 3:
      s += mode == 2 ? "\tDEFB\t" : "\tDB\t";
      for (int i = 0; i < n; ++i) {
        if (i > 0) s += ',';
        s += fmt(p[i] < 160 ? "%02llxH" : "%03llxH", p[i]);
      }
      s += '\n';
      break;
    default:
      break;
  }
  return s;
}

// A line of n bytes of a listing (or the C list): head, then each byte's
// number (0: 0x4b, 1: 4bH with a 0 before a digit a to f, 2: $4b), a comma
// between them and, with comma_after_last, after the last; cut into lines
// of at most most numbers (0: no limit).
inline std::string listing_line(const std::uint8_t* p, int n, const std::string& head, int number,
                                bool comma_after_last, int most) {
  std::string s;
  const int per_line = most == 0 ? n : most;
  for (int first = 0; first < n; first += per_line) {
    s += head;
    for (int i = first; i < std::min(n, first + per_line); ++i) {
      if (i > first) s += ',';
      s += fmt(number == 0 ? "0x%02llx" : number == 2 ? "$%02llx" : p[i] < 0xa0 ? "%02llxH" : "%03llxH", p[i]);
    }
    s += comma_after_last ? ",\n" : "\n";
  }
  return s;
}

inline std::string header(int mode, unsigned long long addr) {
  if (mode == 1) return fmt("/* 0x%llx */\n= {\n", addr);
  if (mode == 2 || mode == 3) return fmt("; %llxH\n", addr);
  return "";
}

inline std::string footer(int mode) { return mode == 1 ? "};\n" : ""; }

// A whole dump of data shown from address addr.
inline std::string dump(const std::string& data, int w, int mode, bool sjis, unsigned long long addr) {
  std::string s = header(mode, addr);
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t i = 0; i < data.size(); i += std::size_t(w)) {
    const int n = int(std::min<std::size_t>(std::size_t(w), data.size() - i));
    s += line(p + i, n, w, mode, sjis, addr + i);
  }
  return s + footer(mode);
}

}  // namespace reference

// The text column in its other encodings, and colour, written plainly from
// the rules with the platform's own converter (iconv, CP932) and wcwidth,
// where it has them (Windows has neither: there the UTF-8 column is not
// checked against them).
#if __has_include(<iconv.h>)
#include <iconv.h>
#define KLIMP_REFERENCE_CONVERTS 1
#endif
#include <wchar.h>

#include <clocale>
#include <cstring>

namespace reference {

enum class Text { raw, utf8, ascii };

// The C string literal, as the program lays it out: the bytes in groups of
// 16, a group on a new line where it would take the line past 78 bytes.
inline std::string literal(const std::string& data) {
  if (data.empty()) return "\t\"\"\n";
  std::string out = "\t\"";
  std::size_t column = 2;
  for (std::size_t g = 0; g < data.size(); g += 16) {
    std::string group;
    for (std::size_t i = g; i < std::min(data.size(), g + 16); ++i) {
      const unsigned b = std::uint8_t(data[i]);
      const bool digit_after = i + 1 < data.size() && data[i + 1] >= '0' && data[i + 1] <= '7';
      if (b == '?' && i > 0 && data[i - 1] == '?') {
        group += "\\?";  // no trigraph
      } else if (b == '\\' || b == '"') {
        group += '\\';
        group += char(b);
      } else if (b >= 0x20 && b < 0x7f) {
        group += char(b);
      } else if (b >= 7 && b <= 13) {
        group += '\\';
        group += "abtnvfr"[b - 7];
      } else {
        group += fmt(digit_after ? "\\%03llo" : "\\%llo", b);
      }
    }
    if (column + group.size() > 78) {
      out += "\"\n\t\"";
      column = 2;
    }
    out += group;
    column += group.size();
  }
  return out + "\"\n";
}

inline std::string utf8_of(unsigned cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xc0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3f));
  } else {
    s += char(0xe0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3f));
    s += char(0x80 | (cp & 0x3f));
  }
  return s;
}

// What the converter makes of the bytes as one character: its code point,
// or 0 when they are not exactly one character.
inline unsigned cp932([[maybe_unused]] const std::uint8_t* p, [[maybe_unused]] std::size_t n) {
#ifndef KLIMP_REFERENCE_CONVERTS
  return 0;
#else
  static const iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == iconv_t(-1)) return 0;
  char in[2] = {char(p[0]), n > 1 ? char(p[1]) : '\0'};
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = n, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == std::size_t(-1) || il != 0 || ol != 4) return 0;
  std::uint32_t cp;
  std::memcpy(&cp, out, 4);
  return cp;
#endif
}

// The columns a character takes on a terminal; 0 for none we show.
inline int columns([[maybe_unused]] unsigned cp) {
#ifndef KLIMP_REFERENCE_CONVERTS
  return 0;
#else
  static const bool utf8_locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  if (!utf8_locale || cp == 0 || cp > 0xffff || (cp >= 0xe000 && cp <= 0xf8ff)) return 0;
  const int w = wcwidth(wchar_t(cp));
  return w == 1 || w == 2 ? w : 0;
#endif
}

// A lead byte and the byte after it as one character: its two columns'
// text, or "" when they are none.
inline std::string pair_text(const std::uint8_t* p) {
  const unsigned cp = cp932(p, 2);
  const int w = columns(cp);
  if (w == 0) return "";
  return utf8_of(cp) + (w == 1 ? " " : "");
}

// One byte alone in the UTF-8 column.
inline std::string single_text(std::uint8_t b) {
  if (b >= 0x20 && b < 0x7f) return std::string(1, char(b));
  if (b >= 0xa1 && b <= 0xdf) return utf8_of(cp932(&b, 1));
  return ".";
}

inline int byte_class(std::uint8_t b) { return b == 0 ? 0 : b >= 0x80 ? 3 : (b >= 0x20 && b < 0x7f) ? 1 : 2; }
inline const char* escape(int c) {
  static const char* const e[] = {"\x1b[90m", "\x1b[36m", "\x1b[32m", "\x1b[33m"};
  return e[c];
}

// Which positions of a line are the second byte of a character shown as
// one.
inline std::string trails(const std::uint8_t* p, int n, bool sjis, Text text) {
  std::string trail(std::size_t(n), '\0');
  if (sjis && text == Text::utf8) {
    for (int i = 0; i + 1 < n; ++i) {
      if (lead(p[i]) && !pair_text(p + i).empty()) trail[std::size_t(++i)] = 1;
    }
  } else if (sjis) {
    bool pending = false;
    for (int i = 0; i < n; ++i) {
      if (pending) {
        trail[std::size_t(i)] = p[i] >= 0x20;
        pending = false;
      } else {
        pending = lead(p[i]);
      }
    }
  }
  return trail;
}

// Paints a class where colour is on and it changes.
struct Painter {
  std::string& s;
  bool color;
  int state = -1;
  void operator()(int c) {
    if (color && c != state) s += escape(c);
    state = c;
  }
};

// The text column of n bytes in a line of width w.
inline void text_column(std::string& s, Painter& paint, const std::uint8_t* p, int n, int w, bool sjis, Text text,
                        const std::string& trail) {
  for (int i = 0; i < w; ++i) {
    if (i >= n) {
      s += ' ';
      continue;
    }
    const std::uint8_t b = p[i];
    if (trail[std::size_t(i)]) {
      if (text == Text::raw) s += char(b);
      if (text == Text::ascii) s += b >= 0x7f ? '.' : char(b);
      continue;
    }
    paint(byte_class(b));
    const bool is_lead = sjis && lead(b);
    if (text == Text::ascii || (text == Text::utf8 && !sjis)) {
      s += (b < 0x20 || b >= 0x7f) ? '.' : char(b);
    } else if (is_lead && i == n - 1) {
      s += ' ';
    } else if (text == Text::utf8 && is_lead) {
      s += pair_text(p + i).empty() ? "." : pair_text(p + i);
    } else if (text == Text::utf8) {
      s += single_text(b);
    } else {
      s += b < 0x20 ? '.' : char(b);
    }
  }
}

// One hex-and-text line with the text column in the given encoding, in
// colour or not.
inline std::string styled_line(const std::uint8_t* p, int n, int w, bool sjis, Text text, bool color,
                               unsigned long long addr) {
  const std::string trail = trails(p, n, sjis, text);
  std::string s = fmt("%08llx ", addr);
  Painter paint{s, color};
  for (int i = 0; i < w; ++i) {
    if (i >= n) {
      s += "   ";
      continue;
    }
    paint(trail[std::size_t(i)] ? 3 : byte_class(p[i]));
    s += fmt("%02llx ", p[i]);
  }
  text_column(s, paint, p, n, w, sjis, text, trail);
  if (color) s += "\x1b[0m";
  return s + "\n";
}

}  // namespace reference

// The views other than the default one, from their rules with printf's
// conversions and std::to_chars.
#include <bit>
#include <charconv>

namespace reference {

struct View {
  char kind = 'x';  // x, o, u, d, f, b: hex, octal, unsigned, signed, float, bits
  int size = 1;
  bool little = false, upper = false;
  char address = 'x';  // x, d, o, n: hex, decimal, octal, none
  bool text = true;    // false: no text column
};

inline std::string fmt_width(const char* f, int width, unsigned long long v) {
  char b[64];
  std::snprintf(b, sizeof b, f, width, v);
  return b;
}

// The widest value of the view's type.
inline int cell_width(const View& v) {
  const int k = v.size == 1 ? 0 : v.size == 2 ? 1 : v.size == 4 ? 2 : 3;
  static const int octal[] = {3, 6, 11, 22}, unsigned_decimal[] = {3, 5, 10, 20}, signed_decimal[] = {4, 6, 11, 20};
  switch (v.kind) {
    case 'o': return octal[k];
    case 'u': return unsigned_decimal[k];
    case 'd': return signed_decimal[k];
    case 'f': return v.size == 4 ? 15 : 24;
    case 'b': return 8 * v.size;
    default: return 2 * v.size;
  }
}

// A float's text: std::to_chars's, and inf, nan, nan(0xP), snan(0xP), a '-'
// before each when the sign bit is set.
inline std::string float_text(unsigned long long bits, int size) {
  const int m = size == 4 ? 23 : 52;
  const unsigned long long mantissa = bits & ((1ull << m) - 1), top = 1ull << (m - 1);
  const bool special = ((bits >> m) & (size == 4 ? 0xffu : 0x7ffu)) == (size == 4 ? 0xffu : 0x7ffu);
  char b[64];
  if (!special) {
    const char* end = size == 4 ? std::to_chars(b, b + 64, std::bit_cast<float>(std::uint32_t(bits))).ptr
                                : std::to_chars(b, b + 64, std::bit_cast<double>(bits)).ptr;
    return std::string(static_cast<const char*>(b), end);
  }
  std::string s = (bits >> (8 * size - 1)) & 1 ? "-" : "";
  if (mantissa == 0) return s + "inf";
  s += mantissa & top ? "nan" : "snan";
  if (mantissa & (top - 1)) s += fmt("(0x%llx)", mantissa & (top - 1));
  return s;
}

// The cell of a word of which n bytes are there.
inline std::string view_cell(const std::uint8_t* p, int n, const View& v) {
  const char* const x = v.upper ? "%02llX" : "%02llx";
  std::string c;
  if (v.kind == 'x') {
    for (int j = 0; j < v.size; ++j) {
      const int i = v.little ? v.size - 1 - j : j;
      c += i < n ? fmt(x, p[i]) : "  ";
    }
    return c;
  }
  const int width = cell_width(v);
  if (n < v.size) {
    c = "0x";
    for (int j = 0; j < n; ++j) c += fmt(x, p[v.little ? n - 1 - j : j]);
    return std::string(std::size_t(width) - c.size(), ' ') + c;
  }
  unsigned long long u = 0;
  for (int j = 0; j < v.size; ++j) u |= (unsigned long long)p[j] << (8 * (v.little ? j : v.size - 1 - j));
  switch (v.kind) {
    case 'o': return fmt_width("%0*llo", width, u);
    case 'u': return fmt_width("%*llu", width, u);
    case 'd': {
      const int unused = 64 - 8 * v.size;
      const long long s = (long long)(u << unused) >> unused;
      char b[64];
      std::snprintf(b, sizeof b, "%*lld", width, s);
      return b;
    }
    case 'f': {
      const std::string t = float_text(u, v.size);
      return std::string(std::size_t(width) - t.size(), ' ') + t;
    }
    default:
      for (int i = 7; i >= 0; --i) c += (u >> i) & 1 ? '1' : '0';
      return c;
  }
}

// One line of a view: the address in its base, a cell and a blank for each
// word (blanks for the words a short line lacks), the text column; in colour,
// a hex word's bytes each in its class, any other word in its bytes' highest.
inline std::string view_line(const std::uint8_t* p, int n, int w, bool sjis, Text text, bool color,
                             unsigned long long addr, const View& v) {
  std::string s;
  switch (v.address) {
    case 'x': s = fmt(v.upper ? "%08llX " : "%08llx ", addr); break;
    case 'd': s = fmt("%010llu ", addr); break;
    case 'o': s = fmt("%011llo ", addr); break;
    default: break;
  }
  const std::string trail = trails(p, n, sjis, text);
  auto class_at = [&](int i) { return trail[std::size_t(i)] ? 3 : byte_class(p[i]); };
  Painter paint{s, color};
  const int words = (n + v.size - 1) / v.size;
  for (int k = 0; k < words; ++k) {
    const std::uint8_t* word = p + k * v.size;
    const int have = std::min(v.size, n - k * v.size);
    if (v.kind == 'x' && color) {
      for (int j = 0; j < v.size; ++j) {
        const int i = v.little ? v.size - 1 - j : j;
        if (i >= have) {
          s += "  ";
          continue;
        }
        paint(class_at(k * v.size + i));
        s += fmt(v.upper ? "%02llX" : "%02llx", word[i]);
      }
    } else {
      int c = 0;
      for (int i = 0; i < have; ++i) c = std::max(c, class_at(k * v.size + i));
      paint(c);
      s += view_cell(word, have, v);
    }
    s += ' ';
  }
  if (!v.text) {
    s.pop_back();
  } else {
    s += std::string(std::size_t((w / v.size - words) * (cell_width(v) + 1)), ' ');
    text_column(s, paint, p, n, w, sjis, text, trail);
  }
  if (color) s += "\x1b[0m";
  return s + "\n";
}

// --plain: two hex digits a byte.
inline std::string plain_line(const std::uint8_t* p, int n, bool upper) {
  std::string s;
  for (int i = 0; i < n; ++i) s += fmt(upper ? "%02llX" : "%02llx", p[i]);
  return s + "\n";
}

}  // namespace reference
