/*
 * Stores the status, then jumps to stop_target, which must be live.
 */
#include "base/stop.h"
#include "stopped.h"

std::jmp_buf* stop_target = nullptr;
int stop_status = 0;

namespace klimp {

void stop_process(int status) {
  stop_status = status;
  std::longjmp(*stop_target, 1);
}

}  // namespace klimp
