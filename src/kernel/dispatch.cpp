// The kernels of this build and the choice among them: the only place that
// asks the processor what it can run.
#include <array>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#if __has_include(<sys/platform/x86.h>)  // glibc 2.33 on
// Its inline functions return C's _Bool, which Clang's C++ does not know.
#ifdef __clang__
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif
#endif

#include "kernel/kernel.h"
#include "kernel/runs.h"

namespace klimp::kernel {
namespace {

// Every slot of the table is the portable kernel's unless a row names its own.
constexpr Kernel portable_kernel{.name = "scalar"};

#if defined(__x86_64__) || defined(__i386__)
#ifdef CPU_FEATURE_ACTIVE
// What the dynamic loader found when the program started. Asking the
// processor again costs a CPUID for each answer, and a virtual machine traps
// every one: the compiler's own probe took a tenth of a small file's dump.
bool has_ssse3() { return CPU_FEATURE_ACTIVE(SSSE3); }
bool has_avx2() { return CPU_FEATURE_ACTIVE(AVX2); }
bool has_avx512() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL) &&
         CPU_FEATURE_ACTIVE(AVX512_VBMI) && CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(GFNI) &&
         CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
}

// The vendor, by one CPUID, asked only where AVX-512 is there to choose.
bool is_amd() {
  unsigned top = 0, b = 0, c = 0, d = 0;  // "AuthenticAMD" in b, d, c
  return __get_cpuid(0, &top, &b, &c, &d) != 0 && b == 0x68747541 && d == 0x69746e65 && c == 0x444d4163;
}
#else
bool has_ssse3() { return __builtin_cpu_supports("ssse3"); }
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
bool has_avx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("gfni") &&
         __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
bool is_amd() { return __builtin_cpu_is("amd"); }
#endif

// AMD's processors run 512-bit shuffles as two halves: there the AVX2
// hex-and-text lines of 16 bytes measure faster, the AVX-512 source lines
// still win.
bool has_avx512_on_amd() { return has_avx512() && is_amd(); }

namespace avx512_amd {
char* hex(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& address, bool sjis) {
  return w == 16 ? avx2::hex(o, data, count, w, address, sjis) : avx512::hex(o, data, count, w, address, sjis);
}
char* ascii(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& address) {
  return w == 16 ? avx2::ascii(o, data, count, w, address) : avx512::ascii(o, data, count, w, address);
}
}  // namespace avx512_amd

// Each wider set includes SSSE3, and each kernel hands the widths it has no
// code for to the one it builds on.
constexpr std::array all = {
    Kernel{.name = "avx512_amd",
           .supported = has_avx512_on_amd,
           .hex = avx512_amd::hex,
           .ascii = avx512_amd::ascii,
           .color = avx512::color,
           .utf8 = utf8_runs<avx512_amd::hex, avx512::utf8>,
           .listing = avx512::listing,
           .literal = avx512::literal,
           .unhex16 = ssse3::unhex16,
           .unhex_peer = ssse3::unhex_peer,
           .unhex_plain = ssse3::unhex_plain,
           .words = avx2::words,
           .numbers = avx2::numbers},
    Kernel{.name = "avx512",
           .supported = has_avx512,
           .hex = avx512::hex,
           .ascii = avx512::ascii,
           .color = avx512::color,
           .utf8 = utf8_runs<avx512::hex, avx512::utf8>,
           .listing = avx512::listing,
           .literal = avx512::literal,
           .unhex16 = ssse3::unhex16,
           .unhex_peer = ssse3::unhex_peer,
           .unhex_plain = ssse3::unhex_plain,
           .words = avx2::words,
           .numbers = avx2::numbers},
    Kernel{.name = "avx2",
           .supported = has_avx2,
           .hex = avx2::hex,
           .ascii = avx2::ascii,
           .utf8 = utf8_runs<avx2::hex, avx2::utf8>,
           .listing = ssse3::listing,
           .literal = avx2::literal,
           .unhex16 = ssse3::unhex16,
           .unhex_peer = ssse3::unhex_peer,
           .unhex_plain = ssse3::unhex_plain,
           .words = avx2::words,
           .numbers = avx2::numbers},
    Kernel{.name = "ssse3",
           .supported = has_ssse3,
           .hex = ssse3::hex,
           .ascii = ssse3::ascii,
           .utf8 = utf8_runs<ssse3::hex, ssse3::utf8>,
           .listing = ssse3::listing,
           .literal = ssse3::literal,
           .unhex16 = ssse3::unhex16,
           .unhex_peer = ssse3::unhex_peer,
           .unhex_plain = ssse3::unhex_plain,
           .words = ssse3::words,
           .numbers = ssse3::numbers},
    portable_kernel,
};
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// NEON is part of every aarch64 processor.
constexpr std::array all = {
    Kernel{.name = "neon", .hex = neon::hex},
    portable_kernel,
};
#else
constexpr std::array all = {portable_kernel};
#endif

}  // namespace

std::span<const Kernel> kernels() { return all; }

namespace {

const Kernel& choose() {
  // KLIMP_KERNEL names one, for measuring one against another.
  if (const char* name = std::getenv("KLIMP_KERNEL")) {
    const Kernel* k = find(name);
    if (k != nullptr && k->supported()) return *k;
  }
  for (const Kernel& k : all) {
    if (k.supported()) return k;
  }
  return all.back();
}

const Kernel* chosen = nullptr;

}  // namespace

const Kernel& best() {
  // Chosen on the first call, by the one thread that formats.
  if (chosen == nullptr) chosen = &choose();
  return *chosen;
}

const Kernel& portable() { return portable_kernel; }

const Kernel* find(std::string_view name) {
  for (const Kernel& k : all) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

}  // namespace klimp::kernel
