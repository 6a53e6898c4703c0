#include "app/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {

int CloseStandardOutput(int exit_code, int known_error) {
  bool failed = std::ferror(stdout) != 0 || known_error != 0;
  errno = 0;
  if (std::fflush(stdout) != 0) {
    failed = true;
    if (known_error == 0) known_error = errno;
  }
  errno = 0;
  if (std::fclose(stdout) != 0) {
    failed = true;
    if (known_error == 0) known_error = errno;
  }
  if (!failed) return exit_code;
  if (known_error == EPIPE) return ClosedPipeExitCode;
  if (known_error == 0)
    std::fprintf(stderr, "quorvantelbrix: write error\n");
  else
    std::fprintf(stderr, "quorvantelbrix: write error: %s\n", std::strerror(known_error));
  return WriteErrorExitCode;
}

}  // namespace app
