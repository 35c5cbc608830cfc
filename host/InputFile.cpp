#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "HostFailure.h"

namespace {

// Closes the descriptor on every way out, the failures thrown included.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string ReadInputFile(const std::string& path, size_t maxBytes, const std::string& what) {
  const std::string cannot = "cannot read " + what + " '" + path + "'";
  // Without blocking: opening a FIFO for reading would wait for a writer.
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) Fail(ExitCode::Input, cannot + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail(ExitCode::Input, cannot + ": it is not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > maxBytes)
    Fail(ExitCode::Input, what + " '" + path + "' is larger than " + std::to_string(maxBytes) + " bytes");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  // One byte more than the size: a file that grew meanwhile is not read in part.
  char extra = 0;
  for (;;) {
    char* at = got < bytes.size() ? bytes.data() + got : &extra;
    const size_t want = got < bytes.size() ? bytes.size() - got : 1;
    const ssize_t n = read(file.fd, at, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(ExitCode::Input, cannot + ": " + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > bytes.size()) break;
  }
  if (got != bytes.size()) Fail(ExitCode::Input, cannot + ": it changed while it was read");
  return bytes;
}
