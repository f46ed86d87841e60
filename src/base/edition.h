// The one place where the two editions differ. KLIMP_EDITION is 16 or 32,
// set by the build; everything else asks these constants.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#ifndef KLIMP_EDITION
#error "KLIMP_EDITION must be defined as 16 or 32"
#endif

namespace klimp::edition {

inline constexpr bool is16 = KLIMP_EDITION == 16;
static_assert(KLIMP_EDITION == 16 || KLIMP_EDITION == 32);

// The edition's native integer: mode, operator codes and stack depth.
using word = std::conditional_t<is16, std::int16_t, std::int32_t>;

// Bytes per line of the 32-bit edition, and the 16-bit edition's default.
inline constexpr int fixed_width = 16;

// /W and /K exist only in the 16-bit edition, and so does '%'.
inline constexpr bool has_width_option = is16;
inline constexpr bool has_kanji_option = is16;
inline constexpr bool has_remainder = is16;

// The widest line a dump of the edition has (/W's, or --width's), which
// --reverse --width takes so that every view reads back.
inline constexpr int widest_line = is16 ? 32767 : 4096;

// The program's name in messages, --help and --version.
inline constexpr std::string_view program_name = is16 ? "klimp" : "klimp32";
inline constexpr std::string_view edition_name = is16 ? "16-bit edition" : "32-bit edition";

// What the usage text says differently: the program's name, and the
// options only the 16-bit edition has.
inline constexpr std::string_view usage_name = is16 ? "KLIMP" : "KLIMP32";
inline constexpr std::string_view usage_extra = is16 ? "/W Width\n/K Shift-JIS Kanji mode\n" : "";
// The operators in --help.
inline constexpr std::string_view help_operators = is16 ? "+ - * / % ^" : "+ - * / ^";

}  // namespace klimp::edition
