#include "eval/eval.h"

#include <cstdio>
#include <cstring>

#include "base/edition.h"
#include "base/hex.h"
#include "eval/eval_parts.h"
#include "base/stop.h"

namespace klimp {
namespace {

using edition::word;

constexpr int stack_capacity = 10;

// Operator codes; the order gives the 32-bit edition's (code + 1) / 2 levels.
enum : std::uint8_t {
  op_none = 0,
  op_add = 1,
  op_sub = 2,
  op_mul = 3,
  op_div = 4,
  op_pow = 5,
  op_rem = 6,
  op_open = 7,
  op_close = 8
};

// The evaluator's whole state; one expression at a time.
struct EvalState {
  std::int32_t stack[stack_capacity];
  std::uint8_t com[stack_capacity];  // operator that follows each value
  word next;                         // entries in use
  word kind;                         // operator behind the last operand
  word bkind;                        // operator in front of it
  char* np;                          // where the next operand begins
  std::uint8_t stat;                 // 1 once the text is known malformed
};
EvalState st;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_quote(char c) { return c == '\'' || c == '"'; }

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The 16-bit edition ranks by table (smaller binds more strongly), the
// 32-bit edition by formula (larger binds more strongly).
constexpr std::uint8_t rank16[9] = {4, 3, 3, 2, 2, 1, 2, 0, 0};

bool binds_weaker(int left, int right) {
  if constexpr (edition::is16) {
    return rank16[right] < rank16[left];
  } else {
    return (left + 1) / 2 < (right + 1) / 2;
  }
}

[[noreturn]] void division_by_zero() {
  std::fputs("\nDivision by 0\n", stderr);
  stop_process(1);
}

std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

bool push(std::int32_t value, int code) {
  if (st.next >= stack_capacity) {
    st.stat = 1;
    return false;
  }
  st.stack[st.next] = value;
  st.com[st.next] = static_cast<std::uint8_t>(code);
  ++st.next;
  return true;
}

}  // namespace

namespace eval_parts {

int hctoi(char c) {
  const int d = hex_value(c);
  if (d >= 0) return d;
  st.stat = 1;
  return 0;
}

std::int32_t hextol(const char* text) {
  std::uint32_t v = 0;
  for (; *text; ++text) v = v * 16u + static_cast<std::uint32_t>(hctoi(*text));
  return wrap(v);
}

std::int32_t bintol(const char* text) {
  std::uint32_t v = 0;
  for (; *text; ++text) {
    v *= 2u;
    if (*text == '0' || *text == '1') {
      v += static_cast<std::uint32_t>(*text - '0');
    } else {
      st.stat = 1;
    }
  }
  return wrap(v);
}

std::int32_t octtol(const char* text) {
  std::uint32_t v = 0;
  for (; *text; ++text) {
    if (*text >= '0' && *text <= '7') {
      v = v * 8u + static_cast<std::uint32_t>(*text - '0');
    } else {
      st.stat = 1;
    }
  }
  return wrap(v);
}

std::int32_t digtol(const char* text) {
  const bool negative = *text == '-';
  if (negative) ++text;
  std::uint32_t v = 0;
  for (; *text; ++text) {
    if (*text >= '0' && *text <= '9') {
      v = v * 10u + static_cast<std::uint32_t>(*text - '0');
    } else {
      st.stat = 1;
    }
  }
  return wrap(negative ? 0u - v : v);
}

std::int32_t cctol(const char* text) {
  const char quote = text[0];
  if (text[1] == quote) {
    st.stat = 1;
    return 0;
  }
  if (text[1] == '\0') {  // nothing after the opening quote
    st.stat = 1;
    return 0;
  }
  const std::int32_t code = static_cast<unsigned char>(text[1]);
  if (text[2] != quote) st.stat = 1;
  return code;
}

std::int32_t atolx(char* text) {
  if (is_quote(text[0])) return cctol(text);
  const std::size_t len = std::strlen(text);
  if (len > 0) {
    char& last = text[len - 1];
    switch (upper(last)) {
      case 'B':
        last = '\0';
        return bintol(text);
      case 'H':
        last = '\0';
        return hextol(text);
      case 'O':
        last = '\0';
        return octtol(text);
      default:
        break;
    }
  }
  if (text[0] == '0' && text[1] == 'x') return hextol(text + 2);
  return digtol(text);
}

int iscalc(char c) {
  switch (c) {
    case '+': return op_add;
    case '-': return op_sub;
    case '*': return op_mul;
    case '/': return op_div;
    case '^': return op_pow;
    case '%': return edition::has_remainder ? op_rem : op_none;
    case '(': return op_open;
    case ')': return op_close;
    default: return op_none;
  }
}

char* skipsp(char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p ? p : nullptr;
}

char* skipquote(char* p) {
  const char quote = *p;
  for (++p; *p; ++p) {
    if (*p == quote) return p + 1;
  }
  return nullptr;
}

namespace {

// Whether an operand (empty or not) may stand between the operator in front
// of it and the one behind it (op_none when the text ended).
bool operand_fits(int behind, int in_front, bool empty) {
  if (behind == op_open) return in_front != op_close && empty;
  if (in_front == op_close) return empty;
  if (in_front == op_open) {
    if (!empty || behind == op_none) return true;
    return !(behind == op_mul || behind == op_div || behind == op_close);
  }
  return !empty;
}

}  // namespace

char* chkcalc(char* p) {
  st.bkind = st.kind;
  st.kind = op_none;
  p = skipsp(p);
  if (p == nullptr) return nullptr;
  char* const start = p;
  while (*p) {
    if (is_quote(*p)) {
      char* after = skipquote(p);
      if (after == nullptr) {
        st.stat = 1;
        st.np = nullptr;
        return start;
      }
      p = after;
      continue;
    }
    if (const int code = iscalc(*p)) {
      st.kind = static_cast<word>(code);
      *p = '\0';
      st.np = p + 1;
      break;
    }
    if (is_white(*p)) *p = '\0';
    ++p;
  }
  if (st.kind == op_none) st.np = nullptr;
  if (!operand_fits(st.kind, st.bkind, *start == '\0')) {
    st.stat = 1;
    return nullptr;
  }
  return start;
}

char* checksign(char* text) {
  char* p = skipsp(text);
  if (p == nullptr) return nullptr;
  const int code = iscalc(*p);
  if (code == op_none || code == op_open) return p;
  if (code == op_add || code == op_sub) {
    push(0, code);
    st.kind = static_cast<word>(code);
    return p + 1;
  }
  st.stat = 1;
  return nullptr;
}

std::int32_t power(std::int32_t base, std::int32_t exponent) {
  // Square and multiply: the same wrapped product as |exponent| factors,
  // with a negative exponent counted as 2^32 + exponent.
  std::uint32_t result = 1, factor = bits(base);
  for (std::uint32_t n = bits(exponent); n != 0; n >>= 1) {
    if (n & 1u) result *= factor;
    factor *= factor;
  }
  return wrap(result);
}

ScanState scan_state() {
  const int top = st.next > 0 ? st.next - 1 : 0;
  return {st.kind, st.bkind, st.np, st.stat, st.next, st.stack[top], st.com[top]};
}

void reset() {
  st.stat = 0;
  st.next = 0;
  st.kind = 0;
}

void set_stat() { st.stat = 1; }

}  // namespace eval_parts

namespace {

using namespace eval_parts;

// Applies the left entry's operator to the two values; the left entry takes
// over the right one's operator, and the right one is dropped.
void docalc(int left, int right) {
  const std::int32_t a = st.stack[left];
  const std::int32_t b = st.stack[right];
  std::int32_t v = a;
  switch (st.com[left]) {
    case op_add: v = wrap(bits(a) + bits(b)); break;
    case op_sub: v = wrap(bits(a) - bits(b)); break;
    case op_mul: v = wrap(bits(a) * bits(b)); break;
    case op_div:
      if (b == 0) division_by_zero();
      v = (b == -1) ? wrap(0u - bits(a)) : a / b;
      break;
    case op_pow: v = power(a, b); break;
    case op_rem:
      if constexpr (edition::has_remainder) {
        if (b == 0) division_by_zero();
        v = (b == -1) ? 0 : a % b;
      }
      break;
    default: break;
  }
  st.stack[left] = v;
  st.com[left] = st.com[right];
  --st.next;
}

// After an operand and the operator behind it have been pushed: applies what
// the new operator allows, and closes a group on ')'.
void reduce() {
  const int incoming = st.com[st.next - 1];
  while (st.next >= 2) {
    const int top = st.next - 1, below = st.next - 2;
    if (st.com[below] == op_none) {  // a closed group takes the operator
      st.com[below] = static_cast<std::uint8_t>(incoming);
      --st.next;
      continue;
    }
    if (incoming == op_open) return;
    if (incoming == op_close) {
      if (st.com[below] == op_open) {
        st.stack[below] = st.stack[top];
        st.com[below] = op_none;
        --st.next;
        return;
      }
    } else if (st.com[below] == op_open || binds_weaker(st.com[below], incoming)) {
      return;
    }
    docalc(below, top);
  }
}

int fail() {
  st.stat = 1;
  return 1;
}

}  // namespace

int eval(char* text, std::uint32_t& result) {
  st.stat = 0;
  st.next = 0;
  st.kind = 0;
  char* p = checksign(text);
  if (p == nullptr) return fail();  // malformed, or nothing but blanks
  while (char* operand = chkcalc(p)) {
    const std::int32_t value = atolx(operand);
    if (!push(value, st.kind)) return 1;
    if (st.np == nullptr) break;
    reduce();
    if (st.com[st.next - 1] == op_close) return fail();  // ')' without '('
    p = st.np;
  }
  if (st.stat) return 1;
  while (st.next > 1) {
    if (st.com[st.next - 2] == op_open) return fail();  // '(' without ')'
    docalc(st.next - 2, st.next - 1);
  }
  if (st.next == 0 || st.com[0] != op_none) return fail();
  result = bits(st.stack[0]);
  return 0;
}

}  // namespace klimp
