#include "host/frontends/terminal/screen_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host::frontends::terminal::screen_output {
namespace {

constexpr const char* MemoryFileName = "quorvantelbrix-screen";
constexpr size_t ReadChunkBytes = 65536;

int CursesFd = -1;      // what curses writes to: the terminal, or the memory file while it draws
int TerminalCopy = -1;  // the terminal, put back under CursesFd after a draw
int MemoryFd = -1;
int WriteFd = -1;  // the terminal, non-blocking where it could be opened so
bool OwnWriteFd = false;
std::FILE* CursesStream = nullptr;
std::string Queue;
size_t Sent = 0;
int GoneError = 0;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A descriptor of its own for the terminal on standard output, so that O_NONBLOCK is not set
// on the file the shell and standard input and error share. Standard output itself (writes
// that may block) where the terminal cannot be opened by its name.
void OpenWriteFd() {
  char name[PATH_MAX];
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
    int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      WriteFd = fd;
      OwnWriteFd = true;
      return;
    }
  }
  WriteFd = STDOUT_FILENO;
  OwnWriteFd = false;
}

// Reads back what curses wrote to the memory file, and empties it for the next draw.
void TakeWritten() {
  off_t end = lseek(MemoryFd, 0, SEEK_CUR);
  if (end <= 0) return;
  if (Sent == Queue.size()) {
    Queue.clear();
    Sent = 0;
  }
  size_t start = Queue.size();
  Queue.resize(start + static_cast<size_t>(end));
  size_t got = 0;
  while (got < static_cast<size_t>(end)) {
    ssize_t count =
        pread(MemoryFd, Queue.data() + start + got,
              std::min(ReadChunkBytes, static_cast<size_t>(end) - got), static_cast<off_t>(got));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<size_t>(count);
  }
  Queue.resize(start + got);
  [[maybe_unused]] int ignored = ftruncate(MemoryFd, 0);
  lseek(MemoryFd, 0, SEEK_SET);
}

}  // namespace

bool Open(std::string& error) {
  Close();
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    Close();
    return false;
  };
  MemoryFd = memfd_create(MemoryFileName, MFD_CLOEXEC);
  if (MemoryFd < 0) return fail("cannot make a memory file for the screen");
  TerminalCopy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (TerminalCopy < 0) return fail("cannot copy the terminal's descriptor");
  CursesFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (CursesFd < 0) return fail("cannot copy the terminal's descriptor");
  CursesStream = fdopen(CursesFd, "w");
  if (CursesStream == nullptr) return fail("cannot open the terminal");
  OpenWriteFd();
  Queue.clear();
  Sent = 0;
  GoneError = 0;
  return true;
}

void Close() {
  if (CursesStream != nullptr) {
    std::fclose(CursesStream);  // closes CursesFd
    CursesStream = nullptr;
    CursesFd = -1;
  }
  CloseFd(CursesFd);
  CloseFd(TerminalCopy);
  CloseFd(MemoryFd);
  if (OwnWriteFd) CloseFd(WriteFd);
  WriteFd = -1;
  OwnWriteFd = false;
  Queue.clear();
  Sent = 0;
}

std::FILE* CursesFile() {
  return CursesStream;
}

void Capture(void (*draw)()) {
  if (CursesFd < 0 || dup2(MemoryFd, CursesFd) < 0) {
    draw();
    return;
  }
  draw();
  dup2(TerminalCopy, CursesFd);
  TakeWritten();
}

bool Pending() {
  return Sent < Queue.size();
}

bool Send() {
  while (Pending()) {
    ssize_t count = write(WriteFd, Queue.data() + Sent, Queue.size() - Sent);
    if (count > 0) {
      Sent += static_cast<size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    GoneError = count < 0 ? errno : EIO;
    Queue.clear();
    Sent = 0;
    return false;
  }
  Queue.clear();
  Sent = 0;
  return true;
}

int Gone() {
  return GoneError;
}

int Fd() {
  return WriteFd;
}

void DropUnsent() {
  if (Pending() && WriteFd >= 0) tcflush(WriteFd, TCOFLUSH);
  Queue.clear();
  Sent = 0;
}

std::string TakeQueued() {
  std::string bytes = Queue.substr(Sent);
  Queue.clear();
  Sent = 0;
  return bytes;
}

void Append(const std::string& bytes) {
  if (Sent == Queue.size()) {
    Queue.clear();
    Sent = 0;
  }
  Queue += bytes;
}

bool SendBy(const std::string& bytes, Clock::time_point deadline) {
  if (WriteFd < 0) return false;
  Append(bytes);
  for (;;) {
    if (!Send()) return false;
    if (!Pending()) return true;
    Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd fd{WriteFd, POLLOUT, 0};
    poll(&fd, 1, static_cast<int>(std::max<long long>(1, left)));
  }
}

}  // namespace host::frontends::terminal::screen_output
