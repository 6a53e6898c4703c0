// libjack.so.0, the JACK driver's library, as that driver calls it: loaded by name the first
// time the driver is used, never linked (audio_library.h). Safe from any thread.
#pragma once

#include <jack/jack.h>

#include "host/audio/drivers/audio_library.h"

// Every function of libjack.so.0 the driver calls.
#define QUORV_JACK_FUNCTIONS(X)     \
  X(jack_activate)                  \
  X(jack_client_close)              \
  X(jack_client_open)               \
  X(jack_connect)                   \
  X(jack_deactivate)                \
  X(jack_disconnect)                \
  X(jack_free)                      \
  X(jack_get_buffer_size)           \
  X(jack_get_client_name)           \
  X(jack_get_ports)                 \
  X(jack_get_sample_rate)           \
  X(jack_on_info_shutdown)          \
  X(jack_port_by_name)              \
  X(jack_port_connected)            \
  X(jack_port_flags)                \
  X(jack_port_get_all_connections)  \
  X(jack_port_get_buffer)           \
  X(jack_port_name)                 \
  X(jack_port_register)             \
  X(jack_set_buffer_size_callback)  \
  X(jack_set_error_function)        \
  X(jack_set_info_function)         \
  X(jack_set_port_connect_callback) \
  X(jack_set_process_callback)

namespace host::audio::jack {

constexpr const char* LibraryName = "libjack.so.0";
QUORV_JACK_FUNCTIONS(QUORV_DECLARE_LIBRARY_FUNCTION)

// Whether libjack.so.0 is there, loading it the first time; safe from any thread.
bool LibraryLoaded();

}  // namespace host::audio::jack
