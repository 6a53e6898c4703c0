// Start-up when the heap cannot supply the sample buffers: run-time error 203, before the
// splash screen is shown. The allocator of this test program can be told to refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "shell/program.h"
#include "tests/support/test_frontend.h"
#include "tests/support/video_probe.h"

namespace {

int RefuseAfter = -1;  // allocations still granted before the first refusal; -1 never refuses

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (RefuseAfter == 0) return nullptr;
  if (RefuseAfter > 0) --RefuseAfter;
  return std::malloc(size);
}

void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

TEST(HeapOverflowTest, EitherBufferMissingIsRuntimeError203BeforeTheSplash) {
  struct Case {
    int granted;
    const char* what;
  } cases[] = {
      {0, "RealPart refused"},
      {1, "ImagPart refused"},
  };
  for (const Case& c : cases) {
    test_frontend::Boot();
    test_frontend::ScriptText(0, "0");
    RefuseAfter = c.granted;
    auto outcome = test_frontend::Run([] { shell::ProgramMain(); });
    RefuseAfter = -1;
    EXPECT_EQ(outcome.exit_code, 203) << c.what;
    EXPECT_EQ(outcome.message.rfind("Runtime error 203 at ", 0), 0u) << c.what;
    EXPECT_NE(board::CellCharacter(1, 1), 0xB2) << c.what << ": no splash was drawn";
  }
}

}  // namespace
