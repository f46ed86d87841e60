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
