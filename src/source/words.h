// The words each source form's reader keeps for itself, which a name may
// not be: C's and C++'s keywords; the registers, instructions, directives
// and operators of the assemblers, which read them in any case. Found by
// assembling a listing with each word for its name: what an assembler
// refused, or took for something else in the code that uses the name.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace klimp::words {

// The lists one after the other.
template <std::size_t... n>
constexpr auto join(const std::array<std::string_view, n>&... lists) {
  std::array<std::string_view, (n + ...)> all{};
  auto at = all.begin();
  ((at = std::copy(lists.begin(), lists.end(), at)), ...);
  return all;
}

// The keywords of C (C23's too) and C++ (C++23's), and main, which C++ does
// not let a variable be.
constexpr auto c = std::to_array<std::string_view>({
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "restrict", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
    "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "typeof", "typeof_unqual", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while",
    "xor", "xor_eq", "main"});

// The Z80's registers, which every Z80 assembler reads as such where an
// operand names them (ld a,(hl)), and its conditions.
constexpr auto z80_registers = std::to_array<std::string_view>({
    "a", "af", "b", "bc", "c", "d", "de", "e", "f", "h", "hl", "i", "ix", "ixh", "ixl", "iy", "iyh", "iyl", "l", "r",
    "sp"});
constexpr auto z80_conditions = std::to_array<std::string_view>({"m", "nc", "nz", "p", "pe", "po", "z"});

// pasmo's instructions, directives and operators.
constexpr auto pasmo = std::to_array<std::string_view>({
    "adc", "add", "and", "bit", "call", "ccf", "cp", "cpd", "cpdr", "cpi", "cpir", "cpl", "daa", "db", "dec", "defb",
    "defined", "defl", "defm", "defs", "defw", "di", "djnz", "ds", "dw", "ei", "else", "end", "endif", "endm",
    "endp", "eq", "equ", "ex", "exitm", "exx", "ge", "gt", "halt", "high", "if", "im", "in", "inc", "incbin",
    "include", "ind", "indr", "ini", "inir", "irp", "jp", "jr", "ld", "ldd", "lddr", "ldi", "ldir", "le", "local",
    "low", "lt", "macro", "mod", "ne", "neg", "nop", "not", "nul", "or", "org", "otdr", "otir", "out", "outd",
    "outi", "pop", "proc", "public", "push", "rept", "res", "ret", "reti", "retn", "rl", "rla", "rlc", "rlca", "rld",
    "rr", "rra", "rrc", "rrca", "rrd", "rst", "sbc", "scf", "set", "shl", "shr", "sla", "sll", "sra", "srl", "sub",
    "xor"});

// nasm's registers, sizes, prefixes and directives (its instructions may be
// labels).
constexpr auto nasm = std::to_array<std::string_view>({
    "a16", "a32", "a64", "abs", "absolute", "ah", "al", "align", "alignb", "asp", "at", "ax", "bh", "bits", "bl",
    "bnd", "bnd0", "bnd1", "bnd2", "bnd3", "bp", "bpl", "bx", "byte", "ch", "cl", "common", "cpu", "cr0", "cr1",
    "cr10", "cr11", "cr12", "cr13", "cr14", "cr15", "cr2", "cr3", "cr4", "cr5", "cr6", "cr7", "cr8", "cr9", "cs",
    "cx", "default", "dh", "di", "dil", "dl", "dr0", "dr1", "dr10", "dr11", "dr12", "dr13", "dr14", "dr15", "dr2",
    "dr3", "dr4", "dr5", "dr6", "dr7", "dr8", "dr9", "ds", "dword", "dx", "eax", "ebp", "ebx", "ecx", "edi", "edx",
    "endstruc", "es", "esi", "esp", "extern", "far", "float", "fs", "global", "gs", "iend", "incbin", "istruc", "k0",
    "k1", "k2", "k3", "k4", "k5", "k6", "k7", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "near",
    "nobnd", "nosplit", "o16", "o32", "o64", "org", "osp", "oword", "ptr", "qword", "r10", "r10b", "r10d", "r10w",
    "r11", "r11b", "r11d", "r11w", "r12", "r12b", "r12d", "r12w", "r13", "r13b", "r13d", "r13w", "r14", "r14b",
    "r14d", "r14w", "r15", "r15b", "r15d", "r15w", "r8", "r8b", "r8d", "r8w", "r9", "r9b", "r9d", "r9w", "rax",
    "rbp", "rbx", "rcx", "rdi", "rdx", "rel", "rep", "repe", "repne", "repnz", "repz", "required", "rsi", "rsp",
    "sectalign", "section", "seg", "segment", "segr6", "segr7", "short", "si", "sil", "sp", "spl", "ss", "st0",
    "st1", "st2", "st3", "st4", "st5", "st6", "st7", "static", "strict", "struc", "times", "tmm0", "tmm1", "tmm2",
    "tmm3", "tmm4", "tmm5", "tmm6", "tmm7", "to", "tr0", "tr1", "tr2", "tr3", "tr4", "tr5", "tr6", "tr7", "tword",
    "use16", "use32", "word", "wrt", "xacquire", "xmm0", "xmm1", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14",
    "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm2", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25",
    "xmm26", "xmm27", "xmm28", "xmm29", "xmm3", "xmm30", "xmm31", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
    "xrelease", "ymm0", "ymm1", "ymm10", "ymm11", "ymm12", "ymm13", "ymm14", "ymm15", "ymm16", "ymm17", "ymm18",
    "ymm19", "ymm2", "ymm20", "ymm21", "ymm22", "ymm23", "ymm24", "ymm25", "ymm26", "ymm27", "ymm28", "ymm29",
    "ymm3", "ymm30", "ymm31", "ymm4", "ymm5", "ymm6", "ymm7", "ymm8", "ymm9", "yword", "zmm0", "zmm1", "zmm10",
    "zmm11", "zmm12", "zmm13", "zmm14", "zmm15", "zmm16", "zmm17", "zmm18", "zmm19", "zmm2", "zmm20", "zmm21",
    "zmm22", "zmm23", "zmm24", "zmm25", "zmm26", "zmm27", "zmm28", "zmm29", "zmm3", "zmm30", "zmm31", "zmm4", "zmm5",
    "zmm6", "zmm7", "zmm8", "zmm9", "zword"});

// ca65's registers and address sizes (a: f: z:), and the instructions of the
// 6502, the 65C02 and the 65816, which .setcpu may ask for.
constexpr auto ca65 = std::to_array<std::string_view>({
    "a", "f", "s", "x", "y", "z", "adc", "and", "asl", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl", "brk", "bvc",
    "bvs", "clc", "cld", "cli", "clv", "cmp", "cpx", "cpy", "dec", "dex", "dey", "eor", "inc", "inx", "iny", "jmp",
    "jsr", "lda", "ldx", "ldy", "lsr", "nop", "ora", "pha", "php", "pla", "plp", "rol", "ror", "rti", "rts", "sbc",
    "sec", "sed", "sei", "sta", "stx", "sty", "tax", "tay", "tsx", "txa", "txs", "tya", "bra", "phx", "phy", "plx",
    "ply", "stp", "stz", "trb", "tsb", "wai", "bbr0", "bbr1", "bbr2", "bbr3", "bbr4", "bbr5", "bbr6", "bbr7", "bbs0",
    "bbs1", "bbs2", "bbs3", "bbs4", "bbs5", "bbs6", "bbs7", "rmb0", "rmb1", "rmb2", "rmb3", "rmb4", "rmb5", "rmb6",
    "rmb7", "smb0", "smb1", "smb2", "smb3", "smb4", "smb5", "smb6", "smb7", "brl", "cop", "jml", "jsl", "mvn", "mvp",
    "pea", "pei", "per", "phb", "phd", "phk", "plb", "pld", "rep", "rtl", "sep", "tcd", "tcs", "tdc", "tsc", "txy",
    "tyx", "wdm", "xba", "xce"});

// The registers of the 68000 family and of ColdFire that GNU as --mri reads
// without a %.
constexpr auto motorola = std::to_array<std::string_view>({
    "a0", "a0l", "a0u", "a1", "a1l", "a1u", "a2", "a2l", "a2u", "a3", "a3l", "a3u", "a4", "a4l", "a4u", "a5", "a5l",
    "a5u", "a6", "a6l", "a6u", "a7", "a7l", "a7u", "ac", "ac0", "ac1", "acc", "acc0", "acc1", "acc2", "acc3",
    "accext01", "accext23", "acr2", "acr3", "acr4", "acr5", "acr6", "acr7", "acusr", "asid", "bac0", "bac1", "bac2",
    "bac3", "bac4", "bac5", "bac6", "bac7", "bad0", "bad1", "bad2", "bad3", "bad4", "bad5", "bad6", "bad7", "bc",
    "buscr", "caar", "cac", "cacr", "cal", "cc", "ccr", "control", "cop0", "cop1", "cop2", "cop3", "cop4", "cop5",
    "cop6", "cop7", "cpucr", "crp", "d0", "d0l", "d0u", "d1", "d1l", "d1u", "d2", "d2l", "d2u", "d3", "d3l", "d3u",
    "d4", "d4l", "d4u", "d5", "d5l", "d5u", "d6", "d6l", "d6u", "d7", "d7l", "d7u", "dacr0", "dacr1", "dc", "dfc",
    "dfcr", "drp", "dtt0", "dtt1", "edrambar", "flashbar", "fp", "fp0", "fp1", "fp2", "fp3", "fp4", "fp5", "fp6",
    "fp7", "fpc", "fpcr", "fpi", "fpiar", "fps", "fpsr", "iacr0", "iacr1", "iaddr", "ic", "isp", "itt0", "itt1",
    "macsr", "mask", "mbar", "mbar2", "mbb", "mbo", "mmubar", "mmusr", "mpcr", "msp", "nc", "pc", "pcr", "pcr1l0",
    "pcr1l1", "pcr1u0", "pcr1u1", "pcr2l0", "pcr2l1", "pcr2u0", "pcr2u1", "pcr3l0", "pcr3l1", "pcr3u0", "pcr3u1",
    "pcsr", "psr", "rambar", "rambar0", "rambar1", "rgpiobar", "rombar", "rombar0", "rombar1", "scc", "secmbar",
    "sfc", "sfcr", "sp", "sr", "srp", "ssp", "status", "tc", "tcr", "tt0", "tt1", "urp", "usp", "val", "vbr", "za0",
    "za1", "za2", "za3", "za4", "za5", "za6", "za7", "zd0", "zd1", "zd2", "zd3", "zd4", "zd5", "zd6", "zd7", "zpc"});

constexpr auto defb = join(z80_registers, z80_conditions, pasmo);
constexpr auto db = join(z80_registers, z80_conditions, pasmo, nasm);

}  // namespace klimp::words
