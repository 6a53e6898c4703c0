// What Debian's emscripten's C library lacks or gives too coarsely for the web build:
// - ppoll, which the host's pacing links against. A worker has no descriptor to wait on; the
//   web front end always gives the pacer a sleep of its own, so this is reached only by a wait
//   on no descriptor at all, which it sleeps through by giving the worker's event loop its turn.
// - logl. WebAssembly's long double is IEEE quad, and the library's logl only its double
//   log: log(8192) / log(2) then comes out just below 13 where a PC's FPU gives 13, and the
//   analysis's stage count (truncated) would be 12. Here the power of two is taken exactly, as
//   its exponent times ln 2 in long double, and only the rest of the mantissa (1 to 2) goes
//   through log in double: a power of two's logarithm is then long double's own.
#include <emscripten.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cmath>

extern "C" long double logl(long double x) {
  if (!(x > 0) || std::isinf(x)) return std::log(static_cast<double>(x));
  int exponent = 0;
  // x = mantissa * 2^exponent exactly, the mantissa from 1 to 2.
  long double mantissa = 2 * std::frexp(x, &exponent);
  --exponent;
  constexpr long double Ln2 = 0.693147180559945309417232121458176568L;
  return exponent * Ln2 + std::log(static_cast<double>(mantissa));
}

extern "C" int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                     const sigset_t*) {
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
  constexpr long NsPerMs = 1000000;
  constexpr long MsPerSecond = 1000;
  long ms = timeout ? timeout->tv_sec * MsPerSecond + timeout->tv_nsec / NsPerMs : 0;
  emscripten_sleep(static_cast<unsigned>(ms));
  return 0;
}
