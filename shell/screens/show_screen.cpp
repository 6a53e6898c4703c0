#include "platform/video.h"
#include "shell/screens/screens.h"

namespace shell::screens {

static_assert(ImageBytes == platform::ScreenImageBytes);

void ShowScreen(const Image& image) {
  platform::ShowImage(image.data());
}

}  // namespace shell::screens
