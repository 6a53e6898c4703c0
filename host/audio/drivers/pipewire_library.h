// libpipewire-0.3.so.0, the PipeWire driver's library, as that driver calls it: loaded by name the
// first time the driver is used, never linked (audio_library.h). Safe from any thread.
#pragma once

#include <pipewire/pipewire.h>

#include "host/audio/drivers/audio_library.h"

// Every function of libpipewire-0.3.so.0 the driver calls.
#define QUORV_PIPEWIRE_FUNCTIONS(X) \
  X(pw_context_connect)             \
  X(pw_context_destroy)             \
  X(pw_context_new)                 \
  X(pw_core_disconnect)             \
  X(pw_init)                        \
  X(pw_log_set_level)               \
  X(pw_loop_destroy)                \
  X(pw_loop_new)                    \
  X(pw_properties_new)              \
  X(pw_properties_set)              \
  X(pw_properties_setf)             \
  X(pw_proxy_destroy)               \
  X(pw_stream_add_listener)         \
  X(pw_stream_connect)              \
  X(pw_stream_dequeue_buffer)       \
  X(pw_stream_destroy)              \
  X(pw_stream_get_node_id)          \
  X(pw_stream_get_state)            \
  X(pw_stream_new)                  \
  X(pw_stream_queue_buffer)         \
  X(pw_thread_loop_destroy)         \
  X(pw_thread_loop_get_loop)        \
  X(pw_thread_loop_get_time)        \
  X(pw_thread_loop_lock)            \
  X(pw_thread_loop_new)             \
  X(pw_thread_loop_signal)          \
  X(pw_thread_loop_start)           \
  X(pw_thread_loop_stop)            \
  X(pw_thread_loop_timed_wait_full) \
  X(pw_thread_loop_unlock)

namespace host::audio::pipewire {

constexpr const char* LibraryName = "libpipewire-0.3.so.0";
QUORV_PIPEWIRE_FUNCTIONS(QUORV_DECLARE_LIBRARY_FUNCTION)

// Whether libpipewire-0.3.so.0 is there, loading it the first time; safe from any thread.
bool LibraryLoaded();

}  // namespace host::audio::pipewire
