// The evaluator's inner routines, for its unit tests. The program itself
// only calls eval() from eval.h.
#pragma once

#include <cstdint>

namespace klimp::eval_parts {

std::int32_t atolx(char* text);
std::int32_t hextol(const char* text);
std::int32_t bintol(const char* text);
std::int32_t octtol(const char* text);
std::int32_t digtol(const char* text);
int hctoi(char c);
std::int32_t cctol(const char* text);

int iscalc(char c);
char* skipsp(char* p);
char* skipquote(char* p);
char* chkcalc(char* p);
char* checksign(char* text);
std::int32_t power(std::int32_t base, std::int32_t exponent);

// What the scanner leaves behind, read by the tests.
struct ScanState {
  int kind;
  int bkind;
  char* np;
  int stat;
  int next;
  std::int32_t top_value;
  int top_code;
};
ScanState scan_state();
// Clears the flag and the stack depth as eval() does at its start.
void reset();
void set_stat();

}  // namespace klimp::eval_parts
