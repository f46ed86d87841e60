// A dump read as the reverse run reads it: by a kernel's bulk lines where
// the dump parser offers them and by the parser's lines elsewhere, or (no
// kernel) by the parser alone; what it gives, for comparing the two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/kernel.h"
#include "kernel/unhex_layout.h"
#include "reverse/dump_parser.h"

namespace unhex_walk {

struct Walked {
  std::string bytes, addresses;  // each data line's address, as text
  std::size_t error_line = 0, bulk_lines = 0;
  bool repeat = false;  // a "*" waits for the next address: the run reads no line in bulk
};

// next: where the reverse run has the next address, after the last line's
// bytes (at its own address where it has one, as the run places it).
inline void take(const klimp::Decided& d, Walked& w, std::uint64_t& next) {
  for (int i = 0; i < d.count; ++i) {
    const klimp::DumpLine& l = d.line[i];
    if (l.kind == klimp::DumpLine::error || l.kind == klimp::DumpLine::no_memory) w.error_line = l.number;
    if (l.kind == klimp::DumpLine::repeat) w.repeat = true;
    if (l.kind == klimp::DumpLine::end || (l.kind == klimp::DumpLine::data && l.has_address)) w.repeat = false;
    if (l.kind != klimp::DumpLine::data) continue;
    w.bytes.append(reinterpret_cast<const char*>(l.bytes), l.size);
    w.addresses += (l.has_address ? std::to_string(l.address) : "-") + " ";
    next = (l.has_address ? l.address : next) + l.size;
  }
}

inline Walked walk(std::string_view dump, klimp::DumpFormat format, const klimp::kernel::Kernel* k) {
  klimp::DumpParser p(format);
  Walked w;
  std::uint64_t next = 0;
  std::string out(dump.size() + 64, '\0');
  for (std::size_t at = 0; at < dump.size() && w.error_line == 0;) {
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    if (k != nullptr && at > 0 && !w.repeat && next < 0xffff0000u) {
      if (const klimp::kernel::UnhexLayout* l = p.bulk_layout()) {
        const std::size_t n = k->unhex_peer(*l, dump.data() + at, dump.size() - at, std::uint32_t(next), o, 1000);
        if (n > 0) {
          for (std::size_t i = 0; i < n; ++i) w.addresses += std::to_string(next + i * std::size_t(l->width)) + " ";
          w.bytes.append(out.data(), n * std::size_t(l->width));
          next += n * std::size_t(l->width);
          p.took_peer(n, next);
          at += n * l->length;
          w.bulk_lines += n;
          continue;
        }
      } else if (p.bulk_plain()) {
        std::size_t taken = 0, written = 0;
        const std::size_t n = k->unhex_plain(dump.data() + at, dump.size() - at, o, 1000, taken, written);
        if (n > 0) {
          for (std::size_t i = 0; i < n; ++i) w.addresses += "- ";
          w.bytes.append(out.data(), written);
          p.took(n);
          at += taken;
          w.bulk_lines += n;
          continue;
        }
      }
    }
    std::size_t nl = dump.find('\n', at);
    if (nl == std::string_view::npos) nl = dump.size();
    take(p.line(dump.substr(at, nl - at)), w, next);
    at = nl + 1;
  }
  if (w.error_line == 0) take(p.finish(), w, next);
  return w;
}

}  // namespace unhex_walk
