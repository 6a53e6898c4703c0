// The place a run-time error names: the call's own file, line and function (its name alone),
// not the default argument's in the header.
#include "runtime/call_site.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Place {
  std::string file;
  unsigned line;
  std::string function;
};

template <typename Site>
Place CalledFrom(Site site = Site::current()) {
  const char* slash = std::strrchr(site.file_name(), '/');
  return {slash == nullptr ? site.file_name() : slash + 1, static_cast<unsigned>(site.line()),
          site.function_name()};
}

struct Call {
  Place place;
  unsigned line;
};

// Each calls from a function of its own and says the line it calls from.
Call CallWithTheBuiltins() {
  return {CalledFrom<runtime::BuiltinCallSite>(), __LINE__};
}
Call CallWithTheProgramsCallSite() {
  return {CalledFrom<runtime::CallSite>(), __LINE__};
}

TEST(CallSiteTest, NamesTheCallersFileLineAndFunction) {
  struct Case {
    const char* what;
    Call (*call)();
    const char* function;
  } cases[] = {
      {"the built-ins", CallWithTheBuiltins, "CallWithTheBuiltins"},
      {"the program's call site", CallWithTheProgramsCallSite, "CallWithTheProgramsCallSite"},
  };
  for (const Case& c : cases) {
    Call call = c.call();
    EXPECT_EQ(call.place.file, "call_site_test.cpp") << c.what;
    EXPECT_EQ(call.place.line, call.line) << c.what;
    // The name alone: no return type, namespace or parameters.
    EXPECT_EQ(call.place.function, c.function) << c.what;
  }
}

}  // namespace
