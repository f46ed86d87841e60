// The output formats: each line of bytes becomes one line of text, appended
// to a large output buffer that goes to standard output in big writes.
//
//   mode 0  hex-and-text line: address, hex column, text column
//   mode 1  C initializer elements, between a "/* 0x... */ = {" header and "};"
//   mode 2  assembler "DEFB" lines, after a "; ...H" header
//   mode 3  assembler "DB" lines, after the same header
//
// A line is a pointer to its bytes and their count n, 1 <= n <= the line
// length; the formatters read the run settings (mode, width, kanji_mode,
// disp_addr) and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace klimp {

// Prepares the output buffer for lines of the current settings. Output goes
// to file descriptor fd. Returns false when there is no memory for it.
bool out_open(int fd);
// Whether output is a terminal, where each line should go out at once.
bool out_live();
// Writes out what is buffered. Returns false once any write has failed;
// from then on output is discarded.
bool out_flush();
bool out_failed();

// The vector code the formatters may use, at most; by default the best the
// processor has. For tests, which check every path against the others.
enum class Simd { none, ssse3, avx2, avx512 };
void limit_simd(Simd level);
// Whether the processor can run the vector code of that level.
bool simd_available(Simd level);

// 1 for a Shift-JIS lead byte (0x81-0x9f, 0xe0-0xfc), 0 otherwise.
int iskanji(std::uint8_t b);

void n_disp(const std::uint8_t* line, int n);
void c_disp(const std::uint8_t* line, int n);
void a_disp(const std::uint8_t* line, int n);
void a2_disp(const std::uint8_t* line, int n);

// The line in the current mode; nothing for a mode outside 0..3.
void disp(const std::uint8_t* line, int n);
// The same for `count` full lines lying one after the other in data, each
// followed by advancing disp_addr by the line length.
void disp_lines(const std::uint8_t* data, std::size_t count);

// The mode's header, before the first line, and its footer, after the last.
void start();
void end();

}  // namespace klimp
