#include "board/video.h"

#include <cstring>

#include "board/memory.h"
#include "board/spend.h"

namespace board {

uint8_t* VideoMemory() {
  return MemoryAt(LinearAddress(VideoSegment, 0));
}

void ShowImage(const uint8_t* image) {
  std::memcpy(VideoMemory(), image, ScreenImageBytes);
  Spend(ImageCopyTicks);
}

}  // namespace board
