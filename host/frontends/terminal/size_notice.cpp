#include "host/frontends/terminal/size_notice.h"

#include <sstream>

#include "board/video.h"

namespace host::frontends::terminal {

bool ScreenFits(int columns, int rows) {
  return columns >= board::ScreenColumns && rows >= board::ScreenRows;
}

std::string SizeNotice(int columns, int rows) {
  return "Quorvantelbrix needs a terminal of at least " + std::to_string(board::ScreenColumns) +
         "x" + std::to_string(board::ScreenRows) + "; this one is " + std::to_string(columns) +
         "x" + std::to_string(rows) + ".";
}

std::vector<std::string> WrapToWidth(const std::string& text, int width) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  const size_t limit = static_cast<size_t>(width);
  std::istringstream words(text);
  std::string word;
  std::string line;
  while (words >> word) {
    if (!line.empty() && line.size() + 1 + word.size() <= limit) {
      line += ' ';
      line += word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    while (word.size() > limit) {
      lines.push_back(word.substr(0, limit));
      word.erase(0, limit);
    }
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace host::frontends::terminal
