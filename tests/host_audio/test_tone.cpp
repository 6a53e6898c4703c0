#include "tests/host_audio/test_tone.h"

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace host::audio::testing {

bool WriteTone(const std::string& path, int silence_ms, int tone_ms, double hz, double level) {
  SF_INFO info{};
  info.samplerate = ToneFileRateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const int silent = silence_ms * ToneFileRateHz / 1000;
  const int sounding = tone_ms * ToneFileRateHz / 1000;
  std::vector<float> frames(silent + sounding, 0.0f);
  for (int i = 0; i < sounding; ++i)
    frames[silent + i] =
        static_cast<float>(level * std::sin(2 * std::numbers::pi * hz * i / ToneFileRateHz));
  bool ok =
      sf_writef_float(file, frames.data(), frames.size()) == static_cast<sf_count_t>(frames.size());
  return sf_close(file) == 0 && ok;
}

}  // namespace host::audio::testing
