// Under the fuzzers the process must live on after the program would have
// ended it: stop_process jumps back to where the harness set stop_target,
// with the status in stop_status. The program's code is built without
// exceptions, so the way back is a jump, taken only where no destructor is
// left to run (the command line and the expressions are read before
// anything is allocated).
#pragma once

#include <csetjmp>

extern std::jmp_buf* stop_target;
extern int stop_status;
