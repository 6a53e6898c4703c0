// An audio file at the card's input, read with libsndfile (WAV, FLAC, Ogg and the rest it
// decodes; any rate and channel count, mixed to mono). It plays from its start at each reset
// of the card and loops; machine time maps to the file's frames exactly, and a value between
// two frames is interpolated linearly. Read in chunks as it plays, so any length is fine.
// A file changed since it was opened (rewritten in place, or replaced) is opened again at the
// next reset and heard as it now is; one that no longer reads as audio leaves the card
// without a signal, so it does not answer that reset, until a reset finds it readable again.
#pragma once

#include <sndfile.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/clock.h"
#include "host/audio/input_source.h"

namespace host::audio::file {

class FileInput final : public InputSource {
 public:
  // What tells one version of a file from another without reading it.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
  };

  FileInput() = default;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  ~FileInput() override;

  // Opens the file and checks it decodes; false with a one-line reason. Throws std::bad_alloc
  // when memory runs out.
  bool Open(const std::string& path, std::string& error);
  void Close() override;

  board::CardInput Jack() override;

  // The card's reset: the file from its start, opened again if it changed. False when it no
  // longer opens as audio.
  bool Restart(board::Ticks at);
  uint8_t SampleAt(board::Ticks at);

  // The file's level (full scale +-1) `since` machine ticks after the last reset.
  double LevelAfter(board::Ticks since);

  int RateHz() const;
  int64_t Frames() const;  // frames that decode; 0 for a file of no audio (heard as silence)

  // Why the last reset found no audio in the file, in one line; empty when it did.
  std::string Problem() override;

 private:
  bool LoadChunkAt(int64_t frame);
  double FrameLevel(int64_t frame);
  void CloseFile();
  bool OpenFile(const std::string& path, std::string& error);
  bool Unchanged() const;

  std::string path_;
  Identity opened_;      // the version of the file that is open
  std::string problem_;  // why the last reset heard nothing
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  int64_t known_frames_ = 0;  // lowered when the data ends before the header said it would
  std::vector<float> interleaved_;
  std::vector<float> chunk_;  // mono frames [chunk_start_, chunk_start_ + chunk_.size())
  int64_t chunk_start_ = 0;
  board::Ticks reset_at_ = 0;
};

}  // namespace host::audio::file
