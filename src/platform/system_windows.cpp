// The system interface on Windows: the descriptors. They are the C
// runtime's, in binary mode, but every call goes to the handle behind one,
// so that nothing adds a CR before a line feed or ends a file at 0x1A. Names
// come from the wide command line and go to the wide calls, through UTF-8 in
// between (system_windows_files.cpp); text to a console goes as UTF-16
// (system_windows_console.cpp).
#include "platform/system_windows.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/extents.h"
#include "platform/system.h"

namespace klimp::sys {

namespace windows {

HANDLE handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool disk(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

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

}  // namespace windows

using namespace windows;

namespace {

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

namespace {

// The data or the hole at or after offset, from the ranges of the file that
// the file system has allocated; -1 where it lists none (FAT, wine).
std::int64_t allocated(HANDLE h, std::int64_t offset, bool data) {
  LARGE_INTEGER size{};
  if (offset < 0 || !GetFileSizeEx(h, &size)) return -1;
  std::int64_t from = offset, resume = 0;
  for (;;) {
    FILE_ALLOCATED_RANGE_BUFFER query{}, ranges[64];
    query.FileOffset.QuadPart = from;
    query.Length.QuadPart = std::max<std::int64_t>(size.QuadPart - from, 0);
    DWORD bytes = 0;
    const bool complete = DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, ranges,
                                          sizeof ranges, &bytes, nullptr) != 0;
    if (!complete && GetLastError() != ERROR_MORE_DATA) return -1;
    Extent extents[64];
    const std::size_t n = std::min<std::size_t>(bytes / sizeof ranges[0], 64);
    for (std::size_t i = 0; i < n; ++i) extents[i] = {ranges[i].FileOffset.QuadPart, ranges[i].Length.QuadPart};
    const std::int64_t at = data_or_hole(extents, n, complete, from, size.QuadPart, data, resume);
    if (at >= 0) return at;
    if (resume <= from) return -1;  // a list that does not move on
    from = resume;
  }
}

}  // namespace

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
    case From::data:
      // There, as lseek's SEEK_HOLE and SEEK_DATA go.
      offset = allocated(h, offset, from == From::data);
      if (offset < 0) return -1;
      break;
  }
  LARGE_INTEGER to{}, at{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(h, to, &at, method)) return -1;
  return at.QuadPart;
}

std::uint64_t largest_file() { return std::uint64_t(INT64_MAX); }

// No limit, and no signal.
void fail_writes_past_file_limit() {}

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
