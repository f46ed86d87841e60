// Under the fuzzers the process must live on after the program would have
// ended it, so stop_process throws this back into the harness.
#pragma once

struct Stopped {
  int status;
};
