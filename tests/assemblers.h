// The assemblers that read the listings, and how the tests run them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "program.h"

namespace {

// Whether sh can find the command.
inline bool have(const std::string& command) {
  return run("/bin/sh", {"-c", "command -v " + command + " >/dev/null"}).status == 0;
}

// An assembler that reads one of the listings: how it turns src.s into the
// raw bytes of out.bin, what must come before the listing, the largest
// file its address space holds, how a line of source around the listing
// puts NAME_len into a word, and lines of code that take NAME and NAME_len
// for operands, as a program would.
struct Assembler {
  std::string dialect, tool, build, prologue;
  std::size_t most;
  std::string word;
  int word_bytes;
  bool big_endian;
  std::string uses;
};

const std::string z80_uses = "\tld\thl,NAME\n\tld\tbc,NAME_len\n\tld\ta,(NAME)\n";

const std::vector<Assembler> assemblers = {
    {"defb", "pasmo", "pasmo src.s out.bin", "", 60000, "\tDEFW\t", 2, false, z80_uses},
    {"defb", "z80asm", "z80asm -o out.bin src.s", "", 60000, "\tDEFW\t", 2, false, z80_uses},
    {"defb", "z80-unknown-coff-as", "z80-unknown-coff-as -o o.o src.s && z80-unknown-coff-objcopy -O binary o.o out.bin",
     "", 60000, "\tDEFW\t", 2, false, z80_uses},
    {"db", "pasmo", "pasmo src.s out.bin", "", 60000, "\tDW\t", 2, false, z80_uses},
    {"db", "nasm", "nasm -f bin -o out.bin src.s", "", 1 << 20, "\tDD\t", 4, false,
     "\tmov\tax,NAME\n\tmov\tbx,NAME_len\n\tmov\tal,[NAME]\n"},
    {"gas", "as", "as -o o.o src.s && objcopy -O binary -j .text o.o out.bin", "", 1 << 20, "\t.long\t", 4, false,
     "\tmovl\t$NAME,%eax\n\tmovl\t$NAME_len,%ebx\n\tmovb\tNAME,%al\n"},
    {"gas", "z80-unknown-coff-as", "z80-unknown-coff-as -o o.o src.s && z80-unknown-coff-objcopy -O binary o.o out.bin",
     "", 60000, "\t.word\t", 2, false, z80_uses},
    {"gas", "m68k-linux-gnu-as",
     "m68k-linux-gnu-as -o o.o src.s && m68k-linux-gnu-objcopy -O binary -j .text o.o out.bin", "", 1 << 20,
     "\t.long\t", 4, true, "\tlea\tNAME,%a0\n\tmove.l\t#NAME_len,%d0\n"},
    {"ca65", "ca65", "ca65 -o o.o src.s && ld65 -t none -o out.bin o.o", "", 26000, "\t.word\t", 2, false,
     "\tlda\t#<NAME\n\tlda\tNAME\n\tldx\t#NAME_len\n"},
    {"sdas", "sdasz80",
     "sdasz80 -o o.rel src.s && sdldz80 -i o.ihx o.rel </dev/null >/dev/null && makebin -s 65536 o.ihx full.bin && "
     "head -c SIZE full.bin > out.bin",
     "\t.area\tBYTES (ABS)\n\t.org\t0\n", 60000, "\t.dw\t", 2, false,
     "\tld\thl,#NAME\n\tld\tbc,#NAME_len\n\tld\ta,(NAME)\n"},
    {"motorola", "m68k-linux-gnu-as",
     "m68k-linux-gnu-as --mri -o o.o src.s && m68k-linux-gnu-objcopy -O binary -j .text o.o out.bin", "", 1 << 20,
     "\tdc.l\t", 4, true, "\tlea\tNAME,a0\n\tmove.l\t#NAME_len,d0\n"},
};

}  // namespace
