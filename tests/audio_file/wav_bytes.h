// WAV files made byte by byte for the tests, so that a test can write what no encoder would:
// a header that declares more data than follows, zero channels, any rate and sample width.
// Owns the RIFF layout only; which odd files to make is the tests' choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio_file_test {

enum class SampleFormat { Pcm, Float };

struct WavShape {
  int channels = 1;
  uint32_t rate_hz = 44100;
  int bits = 16;
  SampleFormat format = SampleFormat::Pcm;
  int64_t declared_data_bytes = -1;  // -1: the size of the data that follows
};

// Interleaved samples at full scale +-1 (floats as they are), encoded as `shape` says.
std::vector<uint8_t> Wav(const WavShape& shape, const std::vector<double>& samples);

// A folder of its own for a test's files, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace audio_file_test
