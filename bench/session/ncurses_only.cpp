// The yardstick of the tuner's start: a C++ program linked with ncurses alone (and the C++
// library), which asks ncurses its version and prints it. Whatever the tuner spends beyond
// this on `--version` is its own: the libraries it loads and what it sets up.
#include <curses.h>

#include <iostream>

int main() {
  std::cout << curses_version() << '\n';
  return 0;
}
