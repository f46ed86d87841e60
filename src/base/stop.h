// Ending the process from inside a call: a malformed option, or a division
// by zero in an address expression. The program's stop exits; the fuzz
// harness links its own, which unwinds back into the harness instead.
#pragma once

namespace klimp {

[[noreturn]] void stop_process(int status);

}  // namespace klimp
