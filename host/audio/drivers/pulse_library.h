// libpulse.so.0, the PulseAudio driver's library, as that driver calls it: loaded by name the first
// time the driver is used, never linked (audio_library.h). Safe from any thread.
#pragma once

#include <pulse/pulseaudio.h>
#include <pulse/thread-mainloop.h>

#include "host/audio/drivers/audio_library.h"

// Every function of libpulse.so.0 the driver calls.
#define QUORV_PULSE_FUNCTIONS(X)          \
  X(pa_channel_map_init_mono)             \
  X(pa_channel_map_parse)                 \
  X(pa_channel_map_snprint)               \
  X(pa_channel_position_to_pretty_string) \
  X(pa_context_connect)                   \
  X(pa_context_disconnect)                \
  X(pa_context_errno)                     \
  X(pa_context_get_server_info)           \
  X(pa_context_get_source_info_by_index)  \
  X(pa_context_get_source_info_list)      \
  X(pa_context_get_state)                 \
  X(pa_context_new)                       \
  X(pa_context_set_state_callback)        \
  X(pa_context_unref)                     \
  X(pa_gettimeofday)                      \
  X(pa_mainloop_dispatch)                 \
  X(pa_mainloop_free)                     \
  X(pa_mainloop_get_api)                  \
  X(pa_mainloop_new)                      \
  X(pa_mainloop_poll)                     \
  X(pa_mainloop_prepare)                  \
  X(pa_operation_unref)                   \
  X(pa_stream_connect_record)             \
  X(pa_stream_drop)                       \
  X(pa_stream_get_buffer_attr)            \
  X(pa_stream_get_device_index)           \
  X(pa_stream_get_sample_spec)            \
  X(pa_stream_get_state)                  \
  X(pa_stream_is_suspended)               \
  X(pa_stream_new)                        \
  X(pa_stream_peek)                       \
  X(pa_stream_readable_size)              \
  X(pa_stream_set_moved_callback)         \
  X(pa_stream_set_read_callback)          \
  X(pa_stream_set_state_callback)         \
  X(pa_stream_set_suspended_callback)     \
  X(pa_stream_unref)                      \
  X(pa_strerror)                          \
  X(pa_threaded_mainloop_free)            \
  X(pa_threaded_mainloop_get_api)         \
  X(pa_threaded_mainloop_lock)            \
  X(pa_threaded_mainloop_new)             \
  X(pa_threaded_mainloop_signal)          \
  X(pa_threaded_mainloop_start)           \
  X(pa_threaded_mainloop_stop)            \
  X(pa_threaded_mainloop_unlock)          \
  X(pa_threaded_mainloop_wait)            \
  X(pa_timeval_add)

namespace host::audio::pulse {

constexpr const char* LibraryName = "libpulse.so.0";
QUORV_PULSE_FUNCTIONS(QUORV_DECLARE_LIBRARY_FUNCTION)

// Whether libpulse.so.0 is there, loading it the first time; safe from any thread.
bool LibraryLoaded();

}  // namespace host::audio::pulse
