/*
 * Ends the process through std::exit, so buffered stdio is flushed.
 */
#include "base/stop.h"

#include <cstdlib>

namespace klimp {

void stop_process(int status) { std::exit(status); }

}  // namespace klimp
