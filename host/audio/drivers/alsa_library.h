// libasound.so.2, the ALSA driver's library, as that driver calls it: loaded by name the first
// time the driver is used, never linked (audio_library.h). Safe from any thread.
#pragma once

#include <alsa/asoundlib.h>

#include "host/audio/drivers/audio_library.h"

// Every function of libasound.so.2 the driver calls.
#define QUORV_ALSA_FUNCTIONS(X)             \
  X(snd_config_delete)                      \
  X(snd_config_get_string)                  \
  X(snd_config_search)                      \
  X(snd_config_search_definition)           \
  X(snd_config_unref)                       \
  X(snd_config_update_ref)                  \
  X(snd_device_name_free_hint)              \
  X(snd_device_name_get_hint)               \
  X(snd_device_name_hint)                   \
  X(snd_lib_error_set_handler)              \
  X(snd_pcm_close)                          \
  X(snd_pcm_format_physical_width)          \
  X(snd_pcm_hw_params)                      \
  X(snd_pcm_hw_params_any)                  \
  X(snd_pcm_hw_params_free)                 \
  X(snd_pcm_hw_params_get_channels_max)     \
  X(snd_pcm_hw_params_get_channels_min)     \
  X(snd_pcm_hw_params_get_period_size)      \
  X(snd_pcm_hw_params_get_rate)             \
  X(snd_pcm_hw_params_malloc)               \
  X(snd_pcm_hw_params_set_access)           \
  X(snd_pcm_hw_params_set_buffer_size_near) \
  X(snd_pcm_hw_params_set_channels_near)    \
  X(snd_pcm_hw_params_set_format)           \
  X(snd_pcm_hw_params_set_period_size_near) \
  X(snd_pcm_hw_params_set_rate_near)        \
  X(snd_pcm_hw_params_set_rate_resample)    \
  X(snd_pcm_hw_params_test_format)          \
  X(snd_pcm_open)                           \
  X(snd_pcm_poll_descriptors)               \
  X(snd_pcm_poll_descriptors_count)         \
  X(snd_pcm_poll_descriptors_revents)       \
  X(snd_pcm_prepare)                        \
  X(snd_pcm_readi)                          \
  X(snd_pcm_start)                          \
  X(snd_strerror)

namespace host::audio::alsa {

constexpr const char* LibraryName = "libasound.so.2";
QUORV_ALSA_FUNCTIONS(QUORV_DECLARE_LIBRARY_FUNCTION)

// Whether libasound.so.2 is there, loading it the first time; safe from any thread.
bool LibraryLoaded();

}  // namespace host::audio::alsa
