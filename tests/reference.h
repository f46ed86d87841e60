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

// One hex-and-text line with the text column in the given encoding, in
// colour or not.
inline std::string styled_line(const std::uint8_t* p, int n, int w, bool sjis, Text text, bool color,
                               unsigned long long addr) {
  // Which positions are the second byte of a character shown as one.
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
  std::string s = fmt("%08llx ", addr);
  int state = -1;
  auto paint = [&](int c) {
    if (color && c != state) s += escape(c);
    state = c;
  };
  for (int i = 0; i < w; ++i) {
    if (i >= n) {
      s += "   ";
      continue;
    }
    paint(trail[std::size_t(i)] ? 3 : byte_class(p[i]));
    s += fmt("%02llx ", p[i]);
  }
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
  if (color) s += "\x1b[0m";
  return s + "\n";
}

}  // namespace reference
