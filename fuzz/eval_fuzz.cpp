// Arbitrary bytes as an address expression.
#include <cstdint>
#include <cstring>
#include <vector>

#include "eval/eval.h"
#include "stopped.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  constexpr std::uint32_t untouched = 0x5a5a5a5a;
  std::uint32_t value = untouched;
  std::jmp_buf back;
  stop_target = &back;
  if (setjmp(back) == 0) {
    const int result = klimp::eval(text.data(), value);
    if (result != 0 && result != 1) __builtin_trap();
    if (result == 1 && value != untouched) __builtin_trap();  // a failure must leave the target alone
  } else if (stop_status != 1) {
    __builtin_trap();  // division by zero
  }
  return 0;
}
