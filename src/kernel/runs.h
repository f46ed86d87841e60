// The UTF-8 text column in runs: a line of bytes below 0x7f alone reads the
// same as the raw one, which the kernels write faster, so runs of those go
// to a kernel's raw lines and the others to its UTF-8 ones.
#pragma once

#include <algorithm>

#include "kernel/kernel.h"
#include "kernel/scalar.h"

namespace klimp::kernel {

// Fixed is the width when it is known at compile time, else 0: the scan of
// 16-byte lines takes two loads a line.
template <HexLines Raw, Utf8Lines Pairs, std::size_t Fixed>
char* utf8_runs_of(char* o, const std::uint8_t* data, std::size_t count, int w, Addresses address,
                   const text::EncodingRow& encoding) {
  // In a binary file nearly every line has a byte from 0x7f up: after a run
  // of asked_run such lines, the next unasked_run go to the UTF-8 lines
  // without asking, which show a line of ASCII alone as the raw ones do.
  constexpr std::size_t asked_run = 64, unasked_run = 1024;
  const std::size_t width = Fixed ? Fixed : std::size_t(w);
  while (count > 0) {
    std::size_t ascii = 0;
    while (ascii < count && scalar::below_0x7f(data + ascii * width, width)) ++ascii;
    if (ascii > 0) o = Raw(o, data, ascii, w, address, true);
    data += ascii * width;
    address = after_lines(address, ascii, w);
    count -= ascii;
    std::size_t other = 0;
    while (other < count && other < asked_run && !scalar::below_0x7f(data + other * width, width)) ++other;
    if (other == asked_run) other = std::min(count, asked_run + unasked_run);
    if (other > 0) o = Pairs(o, data, other, w, address, encoding);
    data += other * width;
    address = after_lines(address, other, w);
    count -= other;
  }
  return o;
}

template <HexLines Raw, Utf8Lines Pairs>
char* utf8_runs(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& address,
                const text::EncodingRow& encoding) {
  return w == 16 ? utf8_runs_of<Raw, Pairs, 16>(o, data, count, w, address, encoding)
                 : utf8_runs_of<Raw, Pairs, 0>(o, data, count, w, address, encoding);
}

}  // namespace klimp::kernel
