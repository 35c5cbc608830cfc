#include "FileReplace.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zv {
namespace {

// The temporary files in being, where a signal handler can find them: a slot is claimed (1),
// filled, then published (2); the handler only reads published slots.
constexpr int kSlots = 64;
struct TemporarySlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
TemporarySlot gTemporaries[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!gTemporaries[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(gTemporaries[i].path, path.c_str(), path.size() + 1);
    gTemporaries[i].state.store(2);
    return i;
  }
  return -1;  // all in use: still a sound replacement, only not removed by a signal
}

void Unregister(int slot) {
  if (slot >= 0) gTemporaries[slot].state.store(0);
}

// A fresh hidden name beside target, created exclusively with mode (the umask applies), so that
// nothing planted there (a file, a link) is ever opened. -1 with errno on failure.
int CreateBeside(const std::string& target, mode_t mode, std::string* temp) {
  static std::atomic<unsigned> serial{0};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string stem = FolderOf(target) + "/." + LeafOf(target) + ".tmp-";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(getpid()) << 32) ^
                            (serial.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int k = 0; k < 6; ++k) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
    }
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *temp = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool Failed(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool FailedErrno(std::string* error) { return Failed(error, std::strerror(errno)); }

// Rewrites the file at target in place. Its space is reserved before anything is overwritten, so
// a full disk or the size limit refuses the write with the file untouched; a write that fails
// even so puts the earlier contents back.
bool WriteInPlace(const std::string& target, const void* bytes, size_t size, bool sync, std::string* error) {
  const int fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FailedErrno(error);
  auto fail = [&](int code) {
    close(fd);
    errno = code;
    return FailedErrno(error);
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  std::vector<char> earlier(static_cast<size_t>(st.st_size));
  if (pread(fd, earlier.data(), earlier.size(), 0) != static_cast<ssize_t>(earlier.size())) return fail(EIO);
  if (size > earlier.size()) {
    const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) return fail(reserved);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) return fail(errno);
  if (!WriteAllTo(fd, bytes, size) || ftruncate(fd, static_cast<off_t>(size)) != 0 || (sync && fsync(fd) != 0)) {
    const int code = errno;
    if (lseek(fd, 0, SEEK_SET) == 0 && WriteAllTo(fd, earlier.data(), earlier.size()))
      (void)!ftruncate(fd, static_cast<off_t>(earlier.size()));
    return fail(code);
  }
  if (close(fd) != 0) return FailedErrno(error);
  return true;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MayWrite(const std::string& path, const struct stat& st) {
  if (geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool WriteAllTo(int fd, const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FileReplacement::Begin(const std::string& path, const ReplaceRules& rules, std::string* error) {
  Discard();
  mTarget = path;
  mExists = false;
  mLoses = false;
  mNoNewFile = false;
  mSync = rules.sync;
  if (path.empty() || path.back() == '/') return Failed(error, "it names no file");
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return FailedErrno(error);
  } else if (S_ISLNK(st.st_mode) && !rules.followLinks) {
    // The link itself goes; what it points at is not looked at.
  } else {
    if (S_ISLNK(st.st_mode)) {
      char resolved[PATH_MAX];
      if (!realpath(path.c_str(), resolved)) {
        if (errno == ENOENT) return Failed(error, "it is a symbolic link to nothing that exists");
        return FailedErrno(error);
      }
      mTarget = resolved;
      if (stat(mTarget.c_str(), &st) != 0) return FailedErrno(error);
    }
    if (S_ISDIR(st.st_mode)) return Failed(error, "it is a folder");
    if (!S_ISREG(st.st_mode)) return Failed(error, "it is not a regular file");
    mExists = true;
    if (rules.refuseProtected && !MayWrite(mTarget, st))
      return Failed(error, "it is write-protected (" + std::string(std::strerror(EACCES)) + ")");
  }
  mFd = CreateBeside(mTarget, mExists ? (st.st_mode & 0777) : rules.newMode, &mTemp);
  if (mFd < 0) {
    mNoNewFile = true;
    return FailedErrno(error);
  }
  mSlot = Register(mTemp);
  if (mExists) {
    mLoses = st.st_nlink > 1;
    struct stat made {};
    if (fstat(mFd, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        fchown(mFd, st.st_uid, st.st_gid) != 0)
      mLoses = true;
    // After the owner: changing it clears the set-id bits, which the earlier file may have had.
    if (fchmod(mFd, st.st_mode & 07777) != 0) {
      const int code = errno;
      Discard();
      errno = code;
      return FailedErrno(error);
    }
  }
  return true;
}

bool FileReplacement::Close(std::string* error) {
  if (!Begun()) return Failed(error, "nothing was begun");
  if (mFd < 0) return true;
  bool ok = !mSync || fsync(mFd) == 0;
  int code = errno;
  if (close(mFd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  mFd = -1;
  if (ok) return true;
  Discard();
  errno = code;
  return FailedErrno(error);
}

bool FileReplacement::Commit(std::string* error) {
  if (!Close(error)) return false;
  if (std::rename(mTemp.c_str(), mTarget.c_str()) != 0) {
    const int code = errno;
    Discard();
    errno = code;
    return FailedErrno(error);
  }
  mTemp.clear();
  Unregister(mSlot);
  mSlot = -1;
  return true;
}

void FileReplacement::Discard() {
  if (mFd >= 0) close(mFd);
  mFd = -1;
  if (!mTemp.empty()) unlink(mTemp.c_str());
  mTemp.clear();
  Unregister(mSlot);
  mSlot = -1;
}

bool ReplaceFile(const std::string& path, const void* bytes, size_t size, const ReplaceRules& rules,
                 std::string* error) {
  FileReplacement r;
  std::string why;
  if (r.Begin(path, rules, &why)) {
    if (rules.inPlace && r.LosesSomething()) {
      r.Discard();
      return WriteInPlace(r.Target(), bytes, size, rules.sync, error);
    }
    if (!WriteAllTo(r.Fd(), bytes, size)) return FailedErrno(error);
    return r.Commit(error);
  }
  // No new file could be made beside it: a file the process may write is rewritten in place.
  struct stat st {};
  if (rules.inPlace && r.TargetExists() && r.NoNewFile() && stat(r.Target().c_str(), &st) == 0 &&
      MayWrite(r.Target(), st))
    return WriteInPlace(r.Target(), bytes, size, rules.sync, error);
  return Failed(error, why);
}

void RemoveTemporaryFiles() {
  for (TemporarySlot& slot : gTemporaries)
    if (slot.state.load() == 2) unlink(slot.path);
}

}  // namespace zv
