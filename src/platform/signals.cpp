#include "platform/signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace klimp {
namespace {

constexpr int ending[] = {SIGINT, SIGTERM, SIGHUP};

// Set before the handlers are, and only read by them.
int color_fd = -1;
const char* reset_text = nullptr;
std::size_t reset_size = 0;

// Only what is safe in a handler: write, sigaction and raise. The signal is
// blocked while the handler runs, so the raised one ends the program with
// its default action as soon as the handler returns.
void end_color(int sig) {
  const int saved = errno;
  for (std::size_t done = 0; done < reset_size;) {
    const ssize_t w = ::write(color_fd, reset_text + done, reset_size - done);
    if (w > 0) {
      done += std::size_t(w);
    } else if (!(w < 0 && errno == EINTR)) {
      break;
    }
  }
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  (void)::sigaction(sig, &by_default, nullptr);
  (void)::raise(sig);
  errno = saved;
}

}  // namespace

void end_color_on_signal(int fd, std::string_view reset) {
  color_fd = fd;
  reset_text = reset.data();
  reset_size = reset.size();
  struct sigaction handler {};
  handler.sa_handler = end_color;
  sigemptyset(&handler.sa_mask);
  for (const int sig : ending) sigaddset(&handler.sa_mask, sig);  // one reset, then the end
  for (const int sig : ending) {
    struct sigaction before {};
    // A signal ignored from the start (nohup, a background job) stays so.
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    (void)::sigaction(sig, &handler, nullptr);
  }
}

}  // namespace klimp
