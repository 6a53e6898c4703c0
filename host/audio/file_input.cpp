#include "host/audio/file_input.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/audio/converter_level.h"
#include "host/pacing/rate_map.h"
#include "host/quoted.h"

namespace host::audio::file {
namespace {

constexpr int64_t ChunkFrames = 1 << 16;

using Identity = FileInput::Identity;

// A file rewritten in place keeps its inode but gets a new modification time (to the
// nanosecond) and change time, and often a new size; a file replaced by another has another
// inode.
bool SameVersion(const Identity& a, const Identity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
         a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

Identity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

}  // namespace

// Reads the chunk holding `frame`; false when the file holds nothing there after all.
bool FileInput::LoadChunkAt(int64_t frame) {
  int64_t start = frame - frame % ChunkFrames;
  chunk_.clear();
  chunk_start_ = start;
  if (sf_seek(file_, start, SEEK_SET) < 0) return false;
  int64_t wanted = std::min<int64_t>(ChunkFrames, known_frames_ - start);
  interleaved_.resize(static_cast<size_t>(wanted * info_.channels));
  sf_count_t got = sf_readf_float(file_, interleaved_.data(), wanted);
  if (got <= 0) return false;
  chunk_.resize(static_cast<size_t>(got));
  for (sf_count_t i = 0; i < got; ++i) {
    double sum = 0.0;
    for (int c = 0; c < info_.channels; ++c) sum += interleaved_[i * info_.channels + c];
    chunk_[static_cast<size_t>(i)] = static_cast<float>(sum / info_.channels);
  }
  if (got < wanted) known_frames_ = start + got;
  return true;
}

// Frame `frame` of the loop, 0 <= frame < known_frames_, or silence when there is none.
double FileInput::FrameLevel(int64_t frame) {
  for (;;) {
    if (known_frames_ <= 0) return 0.0;
    frame %= known_frames_;
    if (frame >= chunk_start_ && frame < chunk_start_ + static_cast<int64_t>(chunk_.size()))
      return chunk_[static_cast<size_t>(frame - chunk_start_)];
    if (!LoadChunkAt(frame)) known_frames_ = frame - frame % ChunkFrames;
  }
}

void FileInput::CloseFile() {
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  info_ = SF_INFO{};
  known_frames_ = 0;
  chunk_.clear();
  chunk_start_ = 0;
}

// Opens `path` as the file heard from now on; false with a one-line reason.
bool FileInput::OpenFile(const std::string& path, std::string& error) {
  CloseFile();
  // Without O_NONBLOCK the open of a named pipe waits for a writer, for ever, and that of a
  // device may wait for its line; what opened is then refused unless it is a regular file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = "cannot read audio file " + Quoted(path) + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    error = "cannot read audio file " + Quoted(path) + ": it is not a regular file";
    return false;
  }
  SF_INFO info{};
  errno = 0;
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (file == nullptr) {
    if (errno == ENOMEM) throw std::bad_alloc();
    error = "cannot read audio file " + Quoted(path) + ": " + sf_strerror(nullptr);
    return false;
  }
  opened_ = IdentityOf(st);
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(file);
    error = "audio file " + Quoted(path) + " has no channels or no sample rate";
    return false;
  }
  file_ = file;
  info_ = info;
  known_frames_ = info.frames;
  // The first chunk is decoded now, so a file that only looks like audio is refused here. A
  // header that declares no frames (or one whose data is cut off before any) is silence.
  if (known_frames_ > 0 && !LoadChunkAt(0)) {
    std::string reason = sf_error(file_) != SF_ERR_NO_ERROR ? sf_strerror(file_) : "";
    CloseFile();
    error = "audio file " + Quoted(path) + " holds no audio that decodes";
    if (!reason.empty()) error += ": " + reason;
    return false;
  }
  return true;
}

// Whether the file at path_ is still the version that is open.
bool FileInput::Unchanged() const {
  struct stat st {};
  return file_ != nullptr && stat(path_.c_str(), &st) == 0 && SameVersion(IdentityOf(st), opened_);
}

FileInput::~FileInput() {
  Close();
}

board::CardInput FileInput::Jack() {
  board::CardInput jack;
  jack.restart =
      +[](void* file, board::Ticks at) { return static_cast<FileInput*>(file)->Restart(at); };
  jack.sample_at =
      +[](void* file, board::Ticks at) { return static_cast<FileInput*>(file)->SampleAt(at); };
  jack.context = this;
  return jack;
}

bool FileInput::Open(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  return OpenFile(path, error);
}

void FileInput::Close() {
  CloseFile();
  path_.clear();
  problem_.clear();
}

bool FileInput::Restart(board::Ticks at) {
  reset_at_ = at;
  if (path_.empty() || Unchanged()) return true;
  std::string error;
  if (!OpenFile(path_, error)) {
    problem_ = error;
    return false;
  }
  problem_.clear();
  return true;
}

double FileInput::LevelAfter(board::Ticks since) {
  if (file_ == nullptr) return 0.0;
  // The frame at or before the time, and the fraction of a frame kept for interpolation.
  pacing::CountPosition position =
      pacing::PositionAt(since, static_cast<uint64_t>(info_.samplerate));
  int64_t whole = position.count;
  double fraction = pacing::FractionOf(position);
  double a = FrameLevel(whole);
  if (fraction == 0.0) return a;
  double b = FrameLevel(whole + 1);
  return a + (b - a) * fraction;
}

uint8_t FileInput::SampleAt(board::Ticks at) {
  return ConverterByte(LevelAfter(at - reset_at_));
}

int FileInput::RateHz() const {
  return info_.samplerate;
}
int64_t FileInput::Frames() const {
  return known_frames_;
}

std::string FileInput::Problem() {
  return problem_;
}

}  // namespace host::audio::file
