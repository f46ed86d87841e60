// The system interface on Windows: the console. Text goes to it as UTF-16,
// whatever its code page, and colour as virtual terminal sequences where the
// console has them; Ctrl-C ends the colour and gives the console its mode
// back.
#include "platform/system_windows.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/system.h"

namespace klimp::sys {

namespace {

// The console whose mode the program changed, and the mode it had: given
// back when the program ends, also by Ctrl-C.
HANDLE changed_console = INVALID_HANDLE_VALUE;
DWORD console_mode = 0;

}  // namespace

void windows::restore_console() {
  if (changed_console != INVALID_HANDLE_VALUE) SetConsoleMode(changed_console, console_mode);
}

using namespace windows;

namespace {

// With colour at a console, Ctrl-C ends the colour: the handler, which runs
// in a thread of its own, takes the console from the dump for good and
// writes the reset.
HANDLE color_console = INVALID_HANDLE_VALUE;
std::string_view color_reset;
CRITICAL_SECTION console_turn;

// Each write to the console, while the handler may want it.
struct Turn {
  const bool taken = color_console != INVALID_HANDLE_VALUE;
  Turn() {
    if (taken) EnterCriticalSection(&console_turn);
  }
  ~Turn() {
    if (taken) LeaveCriticalSection(&console_turn);
  }
};

BOOL WINAPI on_console_event(DWORD) {
  if (color_console != INVALID_HANDLE_VALUE) {
    EnterCriticalSection(&console_turn);  // never left: nothing of the dump after the reset
    (void)write_bytes(color_console, color_reset.data(), color_reset.size());
  }
  restore_console();
  // With Windows' own status for it, where wine's handler ends with 0; and
  // at once, without the exit's handlers, which might wait for a lock that
  // the dump's thread, stopped where it stood, holds.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void windows::handle_console_events() {
  static bool handled = false;
  if (!handled) handled = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

namespace {

// The length of the UTF-8 character at p (at most n bytes), 0 where none
// starts: a stray byte, an overlong form, a surrogate, a cut one.
std::size_t utf8_length(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned low = 0x80, high = 0xbf;  // the second byte's range
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (n < len || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
  }
  return len;
}

// UTF-8 to the console as UTF-16, in pieces that it takes at once; bytes
// that are no UTF-8 go as they are, for the console's code page to show.
int write_console(HANDLE h, const char* p, std::size_t n) {
  constexpr std::size_t piece = 4096;
  wchar_t text[piece];
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  std::size_t i = 0;
  while (i < n) {
    std::size_t end = i;
    while (end < n && end - i < piece - 4) {
      const std::size_t len = utf8_length(u + end, n - end);
      if (len == 0) break;
      end += len;
    }
    if (end == i) {
      while (end < n && utf8_length(u + end, n - end) == 0) ++end;
      const Turn turn;
      if (const int e = write_bytes(h, p + i, end - i)) return e;
      i = end;
      continue;
    }
    const int units = MultiByteToWideChar(CP_UTF8, 0, p + i, int(end - i), text, int(piece));
    for (int done = 0; done < units;) {
      DWORD wrote = 0;
      const Turn turn;
      if (!WriteConsoleW(h, text + done, DWORD(units - done), &wrote, nullptr)) return int(GetLastError());
      if (wrote == 0) return ERROR_WRITE_FAULT;
      done += int(wrote);
    }
    i = end;
  }
  return 0;
}

}  // namespace

int write_all(int fd, const char* p, std::size_t n) {
  const HANDLE h = handle(fd);
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) ? write_console(h, p, n) : write_bytes(h, p, n);
}

// Into files and pipes through the C runtime, as before the console was
// asked.
void message(std::string_view text) {
  const HANDLE h = handle(2);
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    (void)write_console(h, text.data(), text.size());
  } else {
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

void message(const char* format, ...) {
  char small[512];
  std::va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(small, sizeof small, format, arguments);
  va_end(arguments);
  if (n < 0) return;
  if (std::size_t(n) < sizeof small) return message(std::string_view(small, std::size_t(n)));
  // A long name: made again in room of its size, or else written as bytes.
  char* text = static_cast<char*>(std::malloc(std::size_t(n) + 1));
  va_start(arguments, format);
  if (text != nullptr) {
    (void)std::vsnprintf(text, std::size_t(n) + 1, format, arguments);
  } else {
    (void)std::vfprintf(stderr, format, arguments);
  }
  va_end(arguments);
  if (text != nullptr) message(std::string_view(text, std::size_t(n)));
  std::free(text);
}

bool is_terminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(handle(fd), &mode) != 0;
}

bool terminal_shows_utf8(int fd) { return is_terminal(fd); }

bool terminal_colors(int fd) {
  const HANDLE h = handle(fd);
  DWORD mode = 0;
  if (!GetConsoleMode(h, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  if (!SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;  // a console before Windows 10
  changed_console = h;
  console_mode = mode;
  handle_console_events();
  return true;
}

// Ctrl-C, Ctrl-Break and the console's closing; Windows has no other
// signals that end a program from outside.
void end_color_on_signal(int fd, std::string_view reset) {
  const HANDLE h = handle(fd);
  DWORD mode = 0;
  if (!GetConsoleMode(h, &mode)) return;
  InitializeCriticalSection(&console_turn);
  color_reset = reset;
  color_console = h;
  handle_console_events();
}

}  // namespace klimp::sys
