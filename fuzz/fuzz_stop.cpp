#include "stop.h"
#include "stopped.h"

namespace klimp {

void stop_process(int status) { throw Stopped{status}; }

}  // namespace klimp
