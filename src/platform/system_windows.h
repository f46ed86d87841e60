// What the files of the Windows system interface share: the handle behind a
// descriptor, names in UTF-16, the write loop, and the console's part in
// the program's end. For system_windows*.cpp alone.
#pragma once

// windows.h before the headers that build on it.
#include <windows.h>

#include <cstddef>

namespace klimp::sys::windows {

HANDLE handle(int fd);
bool disk(HANDLE h);

// text in UTF-16, from the heap; null without room, or for text that is no
// UTF-8.
wchar_t* utf16(const char* text);
// text in UTF-8, from the heap; null without room.
char* utf8(const wchar_t* text);
// A file's name for the wide calls (std::free it): a long one as an
// extended-length path, which may pass MAX_PATH.
wchar_t* wide_name(const char* name);

// Writes all n bytes to h: 0, or the error. Where the reader of a pipe has
// gone, the program ends quietly, as a closed pipe's signal ends it.
int write_bytes(HANDLE h, const char* p, std::size_t n);

// Gives the console the mode it had before the program changed it.
void restore_console();
// From now on Ctrl-C, Ctrl-Break and the console's closing end the program
// as a failure (STATUS_CONTROL_C_EXIT), the console's mode given back.
void handle_console_events();

}  // namespace klimp::sys::windows
