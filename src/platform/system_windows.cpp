// The system interface on Windows. The descriptors are the C runtime's, in
// binary mode, but every call goes to the handle behind one, so that nothing
// adds a CR before a line feed or ends a file at 0x1A. Names come from the
// wide command line and go to the wide calls, through UTF-8 in between. To a
// console, text goes as UTF-16 (colour as virtual terminal sequences, where
// the console has them), whatever its code page.

// windows.h before the headers that build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/system.h"

namespace klimp::sys {
namespace {

HANDLE handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The console whose mode the program changed, and the mode it had: given
// back when the program ends, also by Ctrl-C.
HANDLE changed_console = INVALID_HANDLE_VALUE;
DWORD console_mode = 0;

void restore_console() {
  if (changed_console != INVALID_HANDLE_VALUE) SetConsoleMode(changed_console, console_mode);
}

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

int write_bytes(HANDLE h, const char* p, std::size_t n);

BOOL WINAPI on_console_event(DWORD) {
  if (color_console != INVALID_HANDLE_VALUE) {
    EnterCriticalSection(&console_turn);  // never left: nothing of the dump after the reset
    (void)write_bytes(color_console, color_reset.data(), color_reset.size());
  }
  restore_console();
  return FALSE;  // and on to the default: the program ends
}

void handle_console_events() {
  static bool handled = false;
  if (!handled) handled = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

// text in UTF-16, from the heap; null without room, or for text that is no
// UTF-8.
wchar_t* utf16(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  auto* w = n <= 0 ? nullptr : static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * std::size_t(n)));
  if (w != nullptr && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, w, n) != n) {
    std::free(w);
    return nullptr;
  }
  return w;
}

// A file's name for the wide calls. A long one becomes an extended-length
// path, which may pass MAX_PATH: \\?\C:\x, or \\?\UNC\server\share\x.
wchar_t* wide_name(const char* name) {
  wchar_t* w = utf16(name);
  if (w == nullptr || std::wcslen(w) < MAX_PATH - 12 || std::wcsncmp(w, L"\\\\?\\", 4) == 0) return w;
  constexpr std::size_t room = 7;  // for the longer prefix
  const DWORD n = GetFullPathNameW(w, 0, nullptr, nullptr);
  auto* full = n == 0 ? nullptr : static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (n + room)));
  if (full == nullptr || GetFullPathNameW(w, n, full + room, nullptr) + 1 != n) {
    std::free(full);
    return w;
  }
  std::free(w);
  const bool unc = full[room] == L'\\' && full[room + 1] == L'\\';
  const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
  const std::size_t from = unc ? 1 : 0;  // the prefix takes the place of a UNC name's first backslash
  const std::size_t p = std::wcslen(prefix);
  std::wmemcpy(full + room + from - p, prefix, p);
  std::wmemmove(full, full + room + from - p, p + std::wcslen(full + room + from) + 1);
  return full;
}

// A descriptor for what CreateFileW opens; -1 when it cannot.
int open_with(const char* name, DWORD access, DWORD disposition, int flags, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  wchar_t* w = wide_name(name);
  if (w == nullptr) return -1;
  const HANDLE h = CreateFileW(w, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               disposition, attributes, nullptr);
  std::free(w);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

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

int write_bytes(HANDLE h, const char* p, std::size_t n) {
  while (n > 0) {
    DWORD wrote = 0;
    const DWORD ask = DWORD(std::min<std::size_t>(n, std::size_t(1) << 30));
    if (!WriteFile(h, p, ask, &wrote, nullptr)) {
      const DWORD e = GetLastError();
      // The reader of the pipe has gone: the program ends quietly, as it
      // does where the signal of a closed pipe ends it.
      if ((e == ERROR_NO_DATA || e == ERROR_BROKEN_PIPE || e == ERROR_PIPE_NOT_CONNECTED) &&
          GetFileType(h) == FILE_TYPE_PIPE) {
        restore_console();
        ExitProcess(128 + 13);
      }
      return int(e);
    }
    if (wrote == 0) Sleep(1);  // a pipe left non-blocking, and full
    p += wrote;
    n -= wrote;
  }
  return 0;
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

bool disk(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

}  // namespace

int start(int, char**, int (*run)(int, char**)) {
  for (int fd = 0; fd < 3; ++fd) _setmode(fd, _O_BINARY);
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  // The words as UTF-8, after their pointers, in one block.
  std::size_t bytes = sizeof(char*) * (std::size_t(argc) + 1);
  for (int i = 0; wide != nullptr && i < argc; ++i) {
    bytes += std::size_t(WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr));
  }
  char* block = wide == nullptr ? nullptr : static_cast<char*>(std::malloc(bytes));
  if (block == nullptr) {
    std::fputs("No enough memory.\n", stderr);
    return 1;
  }
  char** argv = reinterpret_cast<char**>(block);
  char* at = block + sizeof(char*) * (std::size_t(argc) + 1);
  for (int i = 0; i < argc; ++i) {
    argv[i] = at;
    at += WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, at, int(block + bytes - at), nullptr, nullptr);
  }
  argv[argc] = nullptr;
  LocalFree(wide);
  std::atexit(restore_console);
  const int status = run(argc, argv);
  std::free(block);
  return status;
}

int open_read(const char* name) { return open_with(name, GENERIC_READ, OPEN_EXISTING, _O_RDONLY); }

int open_write(const char* name) { return open_with(name, GENERIC_WRITE, OPEN_ALWAYS, _O_WRONLY); }

bool close(int fd) { return _close(fd) == 0; }

// Folders too, which only FILE_FLAG_BACKUP_SEMANTICS opens.
int open_to_ask(const char* name) {
  return open_with(name, FILE_READ_ATTRIBUTES, OPEN_EXISTING, _O_RDONLY, FILE_FLAG_BACKUP_SEMANTICS);
}

namespace {

// text in UTF-8, from the heap; null without room.
char* utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  auto* u = n <= 0 ? nullptr : static_cast<char*>(std::malloc(std::size_t(n)));
  if (u != nullptr && WideCharToMultiByte(CP_UTF8, 0, text, -1, u, n, nullptr, nullptr) != n) {
    std::free(u);
    return nullptr;
  }
  return u;
}

void release(Replacement& r) {
  std::free(r.name);
  std::free(r.target);
  r = Replacement{};
}

}  // namespace

Made open_replacement(const char* path, Replacement& r) {
  r = Replacement{};
  const int asked = open_to_ask(path);
  if (asked >= 0) {
    Status s;
    const bool file = status(asked, s) && s.kind == Kind::regular;
    (void)_close(asked);
    if (!file) return Made::in_place;
  }
  wchar_t* target = wide_name(path);
  const DWORD attributes = target == nullptr ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(target);
  // A read-only file is not replaced either.
  if (target == nullptr || (asked >= 0 && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))) {
    std::free(target);
    return Made::failed;
  }
  // The new file in the target's folder: up to its last separator, or the
  // drive of C:name, or the current one.
  std::size_t n = std::wcslen(target);
  while (n > 0 && target[n - 1] != L'\\' && target[n - 1] != L'/' && !(n == 2 && target[1] == L':')) --n;
  wchar_t* folder = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (n + 2)));
  wchar_t name[MAX_PATH + 1];
  bool made = folder != nullptr, refused = false;
  if (made) {
    std::wmemcpy(folder, n == 0 ? L"." : target, n == 0 ? 1 : n);
    folder[n == 0 ? 1 : n] = L'\0';
    made = GetTempFileNameW(folder, L"klp", 0, name) != 0;
    refused = !made && GetLastError() == ERROR_ACCESS_DENIED;
  }
  std::free(folder);
  std::free(target);
  // A folder that may not take a new file leaves a file there, which may
  // be written, to be written as it is.
  if (!made) return asked >= 0 && refused ? Made::in_place : Made::failed;
  const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  r.fd = h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (r.fd < 0 && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  r.name = utf8(name);
  r.target = _strdup(path);
  if (r.fd < 0 || r.name == nullptr || r.target == nullptr) {
    if (r.fd >= 0) (void)_close(r.fd);
    DeleteFileW(name);
    release(r);
    return Made::failed;
  }
  return Made::made;
}

// ReplaceFileW keeps the old file's attributes and security; a target that
// is not there yet takes the name by a move.
bool put_in_place(Replacement& r) {
  bool done = _close(r.fd) == 0;
  r.fd = -1;
  wchar_t* from = wide_name(r.name);
  wchar_t* to = wide_name(r.target);
  done = done && from != nullptr && to != nullptr &&
         (ReplaceFileW(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
          MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING));
  if (!done && from != nullptr) DeleteFileW(from);
  std::free(from);
  std::free(to);
  release(r);
  return done;
}

void discard(Replacement& r) {
  if (r.fd >= 0) (void)_close(r.fd);
  wchar_t* name = r.name == nullptr ? nullptr : wide_name(r.name);
  if (name != nullptr) DeleteFileW(name);
  std::free(name);
  release(r);
}

std::ptrdiff_t read_at(int fd, void* buf, std::size_t n, std::int64_t offset) {
  const HANDLE h = handle(fd);
  LARGE_INTEGER zero{}, here{};
  if (!disk(h) || !SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return -1;
  // A read at an offset moves a handle that is not overlapped: moved back.
  OVERLAPPED at{};
  at.Offset = DWORD(std::uint64_t(offset));
  at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
  DWORD got = 0;
  const BOOL ok = ReadFile(h, buf, DWORD(std::min<std::size_t>(n, std::size_t(1) << 30)), &got, &at);
  const DWORD error = GetLastError();
  if (!SetFilePointerEx(h, here, nullptr, FILE_BEGIN)) return -1;
  if (!ok) return error == ERROR_HANDLE_EOF ? 0 : -1;
  return got;
}

std::ptrdiff_t read(int fd, void* buf, std::size_t n) {
  const HANDLE h = handle(fd);
  for (;;) {
    DWORD got = 0;
    if (ReadFile(h, buf, DWORD(std::min<std::size_t>(n, std::size_t(1) << 30)), &got, nullptr)) return got;
    switch (GetLastError()) {
      case ERROR_BROKEN_PIPE:  // the writer has closed it
      case ERROR_HANDLE_EOF: return 0;
      case ERROR_OPERATION_ABORTED: continue;  // Ctrl-C at a console
      default: return -1;
    }
  }
}

int write_all_at(int fd, const void* p, std::size_t n, std::int64_t offset) {
  const HANDLE h = handle(fd);
  LARGE_INTEGER zero{}, here{};
  if (!disk(h) || !SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return ERROR_INVALID_HANDLE;
  // A write at an offset moves a handle that is not overlapped: moved back.
  const auto* from = static_cast<const char*>(p);
  int error = 0;
  while (n > 0 && error == 0) {
    OVERLAPPED at{};
    at.Offset = DWORD(std::uint64_t(offset));
    at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    DWORD wrote = 0;
    if (!WriteFile(h, from, DWORD(std::min<std::size_t>(n, std::size_t(1) << 30)), &wrote, &at)) {
      error = int(GetLastError());
    } else if (wrote == 0) {
      error = ERROR_WRITE_FAULT;
    }
    from += wrote;
    offset += wrote;
    n -= wrote;
  }
  if (!SetFilePointerEx(h, here, nullptr, FILE_BEGIN) && error == 0) error = int(GetLastError());
  return error;
}

char* full_path(const char* name) {
  wchar_t* w = utf16(name);
  const DWORD n = w == nullptr ? 0 : GetFullPathNameW(w, 0, nullptr, nullptr);
  auto* full = n == 0 ? nullptr : static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * n));
  const bool got = full != nullptr && GetFullPathNameW(w, n, full, nullptr) + 1 == n;
  std::free(w);
  const int bytes = got ? WideCharToMultiByte(CP_UTF8, 0, full, -1, nullptr, 0, nullptr, nullptr) : 0;
  char* text = bytes <= 0 ? nullptr : static_cast<char*>(std::malloc(std::size_t(bytes)));
  if (text != nullptr && WideCharToMultiByte(CP_UTF8, 0, full, -1, text, bytes, nullptr, nullptr) != bytes) {
    std::free(text);
    text = nullptr;
  }
  std::free(full);
  // Compilers and assemblers take / on Windows too, and read no escape in it.
  for (char* c = text; c != nullptr && *c != '\0'; ++c) {
    if (*c == '\\') *c = '/';
  }
  return text;
}

const char* temporary_directory() {
  static char dir[4 * MAX_PATH];
  wchar_t wide[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, wide);
  if (n == 0 || n > MAX_PATH) return ".";
  // Without the backslash it ends in, as messages name it; C:\ keeps its own.
  if (n > 3 && wide[n - 1] == L'\\') wide[--n] = L'\0';
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, dir, sizeof dir, nullptr, nullptr) == 0) return ".";
  return dir;
}

int open_temporary() {
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(dir, L"klp", 0, name) == 0) return -1;
  // Deleted on close: the name goes with the last handle.
  const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

int write_all(int fd, const char* p, std::size_t n) {
  const HANDLE h = handle(fd);
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) ? write_console(h, p, n) : write_bytes(h, p, n);
}

bool status(int fd, Status& s) {
  const HANDLE h = handle(fd);
  s.size = 0;
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
      FILE_STANDARD_INFO info{};
      if (!GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info)) return false;
      s.kind = info.Directory ? Kind::directory : Kind::regular;
      if (!info.Directory) s.size = std::uint64_t(std::max<LONGLONG>(info.EndOfFile.QuadPart, 0));
      return true;
    }
    case FILE_TYPE_CHAR: s.kind = Kind::device; return true;
    case FILE_TYPE_PIPE: s.kind = Kind::pipe; return true;
    default: s.kind = Kind::other; return GetLastError() == NO_ERROR;
  }
}

namespace {

// The volume and the file on it; before Windows 8, the older and shorter
// numbers of both.
bool identity(HANDLE h, FILE_ID_INFO& id) {
  if (!disk(h)) return false;
  if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) return true;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  id = FILE_ID_INFO{};
  id.VolumeSerialNumber = info.dwVolumeSerialNumber;
  const std::uint64_t index = std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  std::memcpy(id.FileId.Identifier, &index, sizeof index);
  return true;
}

}  // namespace

// A volume of serial number 0 is one that cannot be told: so it is for wine
// of a descriptor it was handed, and there the file's number alone decides.
bool same_file(int a, int b) {
  FILE_ID_INFO x{}, y{};
  return identity(handle(a), x) && identity(handle(b), y) &&
         (x.VolumeSerialNumber == y.VolumeSerialNumber || x.VolumeSerialNumber == 0 || y.VolumeSerialNumber == 0) &&
         std::memcmp(x.FileId.Identifier, y.FileId.Identifier, sizeof x.FileId.Identifier) == 0;
}

bool truncate(int fd) {
  const HANDLE h = handle(fd);
  LARGE_INTEGER zero{}, here{};
  return SetFilePointerEx(h, zero, &here, FILE_CURRENT) && SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) &&
         SetEndOfFile(h) && SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
}

bool set_size(int fd, std::uint64_t bytes) {
  const HANDLE h = handle(fd);
  LARGE_INTEGER zero{}, here{}, to{};
  to.QuadPart = std::int64_t(bytes);
  return bytes <= std::uint64_t(INT64_MAX) && SetFilePointerEx(h, zero, &here, FILE_CURRENT) &&
         SetFilePointerEx(h, to, nullptr, FILE_BEGIN) && SetEndOfFile(h) && SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
}

// A handle that may append but not write where it stands: what it was
// granted, asked of ntdll (wine grants a descriptor handed to it both).
bool appending(int fd) {
  struct Access {
    ACCESS_MASK flags;
  } access{};
  struct Status {
    void* pointer;
    ULONG_PTR information;
  } status{};
  using Query = LONG(WINAPI*)(HANDLE, Status*, void*, ULONG, int);
  constexpr int file_access_information = 8;
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto query = ntdll == nullptr ? nullptr
                                      : reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
                                            GetProcAddress(ntdll, "NtQueryInformationFile")));
  return query != nullptr && query(handle(fd), &status, &access, sizeof access, file_access_information) >= 0 &&
         (access.flags & FILE_APPEND_DATA) != 0 && (access.flags & FILE_WRITE_DATA) == 0;
}

std::int64_t seek(int fd, std::int64_t offset, From from) {
  const HANDLE h = handle(fd);
  // A pipe or a console would take the move and stay where it is.
  if (!disk(h)) return -1;
  DWORD method = FILE_BEGIN;
  switch (from) {
    case From::start: method = FILE_BEGIN; break;
    case From::here: method = FILE_CURRENT; break;
    case From::end: method = FILE_END; break;
    case From::hole:
    case From::data: return -1;  // the holes of a sparse file are read as zeros
  }
  LARGE_INTEGER to{}, at{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(h, to, &at, method)) return -1;
  return at.QuadPart;
}

std::uint64_t largest_file() { return std::uint64_t(INT64_MAX); }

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

// No limit, and no signal.
void fail_writes_past_file_limit() {}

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

// The pipe's creator chose its size.
void widen_pipe(int, int) {}

std::uint64_t now_ns() {
  LARGE_INTEGER ticks{}, rate{};
  QueryPerformanceCounter(&ticks);
  QueryPerformanceFrequency(&rate);
  const std::uint64_t t = std::uint64_t(ticks.QuadPart), f = std::uint64_t(rate.QuadPart);
  return t / f * 1000000000u + t % f * 1000000000u / f;
}

}  // namespace klimp::sys
