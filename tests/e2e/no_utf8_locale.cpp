// A system with no UTF-8 locale installed, not even C.UTF-8, for the program it is preloaded
// into: setlocale refuses every UTF-8 locale by name, and the environment's locale ("") is the
// plain C one. Queries (a null name) are answered as ever.
#include <dlfcn.h>

#include <clocale>
#include <cstring>

extern "C" char* setlocale(int category, const char* name) {
  using SetLocale = char* (*)(int, const char*);
  static SetLocale real = reinterpret_cast<SetLocale>(dlsym(RTLD_NEXT, "setlocale"));
  if (name != nullptr &&
      (strcasestr(name, "utf-8") != nullptr || strcasestr(name, "utf8") != nullptr))
    return nullptr;
  if (name != nullptr && *name == '\0') return real(category, "C");
  return real(category, name);
}
