// The program's three full-screen pictures, constant data: the splash, the main menu and the
// frame with its title and message boxes that the configuration menu and the session fill.
// All other output is text written over them.
#pragma once

#include "screens/image_builder.h"

namespace screens {

extern const Image SplashScreen;
extern const Image MainMenuScreen;
extern const Image FrameScreen;

// Copies an image to video memory in one block; the cursor and the text attribute stay.
void ShowScreen(const Image& image);

}  // namespace screens
