// The system interface on Windows: files by name. Names are UTF-8 in the
// program and UTF-16 in the wide calls; a new file takes the place of an
// old one by ReplaceFileW, which keeps the old one's attributes and security.
#include "platform/system_windows.h"

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/system.h"

namespace klimp::sys {

wchar_t* windows::utf16(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  auto* w = n <= 0 ? nullptr : static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * std::size_t(n)));
  if (w != nullptr && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, w, n) != n) {
    std::free(w);
    return nullptr;
  }
  return w;
}

// Its extended-length forms: \\?\C:\x, or \\?\UNC\server\share\x.
wchar_t* windows::wide_name(const char* name) {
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

char* windows::utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  auto* u = n <= 0 ? nullptr : static_cast<char*>(std::malloc(std::size_t(n)));
  if (u != nullptr && WideCharToMultiByte(CP_UTF8, 0, text, -1, u, n, nullptr, nullptr) != n) {
    std::free(u);
    return nullptr;
  }
  return u;
}

using namespace windows;

namespace {

bool delete_on_close(HANDLE h, bool pending) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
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
  // Deleted when its last handle closes until put_in_place keeps it: a run
  // ended by Ctrl-C, by the console's closing or from outside (which no
  // handler sees) leaves no new file behind, where the file system can.
  const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) (void)delete_on_close(h, true);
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
  handle_console_events();
  return Made::made;
}

// ReplaceFileW keeps the old file's attributes and security; a target that
// is not there yet takes the name by a move.
bool put_in_place(Replacement& r) {
  // Where the file stays pending deletion, the close removes it and the
  // move fails.
  (void)delete_on_close(handle(r.fd), false);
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

}  // namespace klimp::sys
