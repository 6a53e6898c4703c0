// Whether the program tested for a waiting key since the last look: the one way the host
// tells a program that polls for input from one that computes, pauses or captures. The pacer
// lets a waiting key through on it; the live input tells a capture by its absence. Each
// watcher keeps its own last look. Machine thread.
#pragma once

#include <cstdint>

#include "board/keyboard.h"

namespace host::pacing {

class KeyTestWatch {
 public:
  // True when the program tested for a key since the last call (or since the start).
  bool TestedSince() {
    uint64_t tests = board::keyboard::KeyTests();
    bool tested = tests != seen_;
    seen_ = tests;
    return tested;
  }

 private:
  uint64_t seen_ = 0;
};

}  // namespace host::pacing
