#include "board/video.h"
#include "screens/screens.h"

namespace screens {

static_assert(ImageBytes == board::ScreenImageBytes);

void ShowScreen(const Image& image) {
  board::ShowImage(image.data());
}

}  // namespace screens
