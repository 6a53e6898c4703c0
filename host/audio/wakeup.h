// A wake-up one thread gives another that sleeps in poll: a descriptor (an eventfd) made
// readable, and emptied by the one it woke. The one way the live input's threads wake each
// other: a library's thread the machine's (the frame ring), a worker its waiter, a stream's
// owner its stream's own thread. Safe from any thread; nothing here waits.
#pragma once

namespace host::audio {

// A new wake-up's descriptor (non-blocking, closed on exec); -1 when the system gives none.
int OpenWakeup();
// Makes `fd` readable. A full counter (it never is: the woken drain it) or no descriptor (-1)
// loses nothing the sleeper's own timeout would not find.
void Wake(int fd);
// Takes every wake-up given so far, so that `fd` is readable again only at the next.
void DrainWakeups(int fd);

}  // namespace host::audio
