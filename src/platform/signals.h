// What a signal that ends the program leaves behind: at a terminal that is
// being written in colour, the colour ended first, so that what the shell
// writes next is not coloured too.
#pragma once

#include <string_view>

namespace klimp {

// From now on SIGINT, SIGTERM and SIGHUP (each unless it is ignored) write
// reset to fd and then end the program as the signal does by default. reset
// must stay valid until the program ends.
void end_color_on_signal(int fd, std::string_view reset);

}  // namespace klimp
