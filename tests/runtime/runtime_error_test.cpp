// The fatal run-time error path: the machine ends with the error's number as its exit code
// and a message naming the place in the program that raised it.
#include "runtime/runtime_error.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_frontend.h"

namespace {

TEST(RuntimeErrorTest, EndsTheMachineWithTheErrorNumberAndItsLocation) {
  test_frontend::Boot();
  auto outcome = test_frontend::Run([] { runtime::RuntimeError(runtime::HeapOverflowError); });
  EXPECT_EQ(outcome.exit_code, 203);
  EXPECT_EQ(outcome.message.rfind("Runtime error 203 at ", 0), 0u) << outcome.message;
  EXPECT_NE(outcome.message.find("runtime_error_test.cpp:"), std::string::npos) << outcome.message;
  // The function by its name, not its C++ signature (namespaces, return and parameter types).
  EXPECT_EQ(outcome.message.find("::"), std::string::npos) << outcome.message;
  EXPECT_EQ(outcome.message.find("void"), std::string::npos) << outcome.message;
}

}  // namespace
