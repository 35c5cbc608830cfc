#include "OutputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

std::string Folder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Leaf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ResolveOutput(const std::string& path, const std::string& label, OutputTarget* target, std::string* error) {
  *target = OutputTarget{};
  target->named = label;
  target->target = path;
  struct stat link {
  }, st{};
  if (lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) {
      *error = "cannot write " + label + ": " + std::strerror(errno);
      return false;
    }
    target->mode = NewFileMode();
    return true;
  }
  if (stat(path.c_str(), &st) != 0) {
    *error = label + " is a symbolic link to nothing that exists; it is not followed";
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    if (S_ISLNK(link.st_mode)) {
      char resolved[PATH_MAX];
      if (!realpath(path.c_str(), resolved)) {
        *error = "cannot follow the link " + label + ": " + std::strerror(errno);
        return false;
      }
      target->target = resolved;
    }
    target->mode = st.st_mode & 07777;
    return true;
  }
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    target->kind = OutputKind::Stream;
    target->fifo = S_ISFIFO(st.st_mode);
    return true;
  }
  *error = label + " is " +
           (S_ISDIR(st.st_mode)   ? "a folder"
            : S_ISBLK(st.st_mode) ? "a block device"
                                  : "not a file") +
           "; it is not written to";
  return false;
}

bool OutputFile::Open(const OutputTarget& target, std::string* error) {
  Discard();
  mTarget = target;
  if (target.kind == OutputKind::Stream) {
    mFd = open(target.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (mFd < 0) {
      *error = "cannot write " + target.named + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  // A hidden name beside the target, made exclusively, so nothing else's file is ever opened.
  std::string pattern = Folder(target.target) + "/." + Leaf(target.target) + ".tmp-XXXXXX";
  mFd = mkostemp(pattern.data(), O_CLOEXEC);
  if (mFd < 0) {
    *error = "cannot write " + target.named + ": " + std::strerror(errno);
    return false;
  }
  mTemp = pattern;
  if (fchmod(mFd, target.mode) != 0) {
    *error = "cannot write " + target.named + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::Seekable() const { return mFd >= 0 && lseek(mFd, 0, SEEK_CUR) >= 0; }

bool OutputFile::WriteAll(const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = write(mFd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Finish(std::string* error) {
  if (mFd < 0) return true;
  const bool ok = close(mFd) == 0;
  mFd = -1;
  if (!ok) *error = "cannot write " + mTarget.named + ": " + std::strerror(errno);
  return ok;
}

bool OutputFile::Commit(std::string* error) {
  if (!Finish(error)) return false;
  if (mTemp.empty()) return true;
  if (std::rename(mTemp.c_str(), mTarget.target.c_str()) != 0) {
    *error = "cannot write " + mTarget.named + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  mTemp.clear();
  return true;
}

void OutputFile::Discard() {
  if (mFd >= 0) close(mFd);
  mFd = -1;
  if (!mTemp.empty()) unlink(mTemp.c_str());
  mTemp.clear();
}
