/*
 * Builds the bytes of a WAV file in memory and puts such files into a temporary folder. Wav
 * encodes the samples first, because the RIFF and data sizes precede them in the file, then writes
 * the header and appends the payload. All header numbers go through Put, so the byte order is
 * decided in one place. ScratchFolder makes its folder on construction, and Write returns the full
 * path of each file for the test to open.
 */
#include "wav_bytes.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace audio_file_test {
namespace {

constexpr uint16_t PcmTag = 1;
constexpr uint16_t FloatTag = 3;
constexpr uint32_t FmtChunkBytes = 16;
constexpr int BitsPerByte = 8;
constexpr int EightBitOffset = 128;  // 8-bit WAV samples are unsigned

void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  // Lowest byte first, as RIFF wants: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00. Bits above the
  // asked width are dropped.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (BitsPerByte * i)));
}

// Byte by byte: GCC 12 takes a range insert into an empty vector for an overflow.
void PutTag(std::vector<uint8_t>& out, std::string_view tag) {
  for (char c : tag) out.push_back(static_cast<uint8_t>(c));
}

// Appends one sample of shape.bits / 8 bytes. The float branch always makes a 32-bit pattern, so
// bits of 32 writes it whole.
void PutSample(std::vector<uint8_t>& out, const WavShape& shape, double level) {
  int bytes = shape.bits / BitsPerByte;
  if (shape.format == SampleFormat::Float) {
    float f = static_cast<float>(level);
    uint32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    Put(out, raw, bytes);
    return;
  }
  double full_scale = std::ldexp(1.0, shape.bits - 1);
  int64_t value = std::llround(level * full_scale);
  // Two's complement has no positive full scale: at 16 bits a level of 1.0 gives 32768 and is held
  // to 32767, while -1.0 gives -32768 and fits.
  value = std::min<int64_t>(value, static_cast<int64_t>(full_scale) - 1);
  if (shape.bits == BitsPerByte) value += EightBitOffset;
  Put(out, static_cast<uint64_t>(value), bytes);
}

}  // namespace

std::vector<uint8_t> Wav(const WavShape& shape, const std::vector<double>& samples) {
  std::vector<uint8_t> payload;
  for (double s : samples) PutSample(payload, shape, s);
  uint32_t block = static_cast<uint32_t>(shape.channels * shape.bits / BitsPerByte);
  // Only the declared sizes change here; the payload is appended whole either way.
  uint32_t data_bytes = shape.declared_data_bytes < 0
                            ? static_cast<uint32_t>(payload.size())
                            : static_cast<uint32_t>(shape.declared_data_bytes);
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own 8-byte chunk header: 36 plus the data size, so 100 data bytes
  // give 136.
  Put(out, 4 + 8 + FmtChunkBytes + 8 + uint64_t{data_bytes}, 4);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put(out, FmtChunkBytes, 4);
  Put(out, shape.format == SampleFormat::Float ? FloatTag : PcmTag, 2);
  Put(out, static_cast<uint64_t>(shape.channels), 2);
  Put(out, shape.rate_hz, 4);
  Put(out, uint64_t{shape.rate_hz} * block, 4);
  Put(out, block, 2);
  Put(out, static_cast<uint64_t>(shape.bits), 2);
  PutTag(out, "data");
  Put(out, data_bytes, 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

ScratchFolder::ScratchFolder() {
  // mkdtemp overwrites the six X's in place, so it needs a writable string, which then holds the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorv-audio-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::string file = path_ + "/" + name;
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return file;
}

}  // namespace audio_file_test
