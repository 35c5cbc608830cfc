/*
 * Turns an output path into an open descriptor and, for a file, into a finished file under its
 * final name. ResolveOutput sorts the path into a file or a stream, Open acts on that result,
 * WriteAll sends the bytes, and Commit closes and then renames. A stream lives in mStreamFd and a
 * file in mReplacement, so the later steps ask which of the two is in use.
 */
#include "OutputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "CoreGraphics.h"

namespace {

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  // If just one exists they cannot be the same file; two existing paths match by inode, which also
  // catches hard links and symbolic links.
  if (hasA || hasB) return hasA && hasB && SameInode(sa, sb);
  // Neither exists yet: the same name in the same folder becomes the same file.
  const std::string leafA = zv::LeafOf(a), leafB = zv::LeafOf(b);
  if (leafA != leafB || leafA.empty() || leafA == "." || leafA == "..") return false;
  return stat(zv::FolderOf(a).c_str(), &sa) == 0 && stat(zv::FolderOf(b).c_str(), &sb) == 0 && SameInode(sa, sb);
}

bool ResolveOutput(const std::string& path, const std::string& label, OutputTarget* target, std::string* error) {
  *target = OutputTarget{};
  target->named = label;
  target->target = path;
  struct stat link {
  }, st{};
  // lstat looks at the link itself, so a dangling link passes this test and is refused by the stat
  // below. With stat alone it would give ENOENT and pass for a new file.
  if (lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) {
      *error = "cannot write " + label + ": " + std::strerror(errno);
      return false;
    }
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
      // The rename has to hit the file behind the link; renaming onto path would replace the link
      // itself.
      target->target = resolved;
    }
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
  std::string why;
  if (target.kind == OutputKind::Stream) {
    // Without O_CREAT a device or pipe that has vanished since ResolveOutput is an error, not a
    // new regular file. O_NOCTTY keeps a terminal from becoming the controlling one.
    mStreamFd = open(target.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (mStreamFd >= 0) return true;
    why = std::strerror(errno);
  } else {
    // Gigabytes are not flushed to the disk one more time before the rename.
    zv::ReplaceRules rules;
    rules.sync = false;
    if (mReplacement.Begin(target.target, rules, &why)) return true;
  }
  *error = "cannot write " + target.named + ": " + why;
  return false;
}

bool OutputFile::Seekable() const { return Fd() >= 0 && lseek(Fd(), 0, SEEK_CUR) >= 0; }

bool OutputFile::WriteAll(const void* bytes, size_t size) { return zv::WriteAllTo(Fd(), bytes, size); }

bool OutputFile::Finish(std::string* error) {
  std::string why;
  if (mReplacement.Begun()) {
    if (mReplacement.Close(&why)) return true;
  } else {
    // Nothing open counts as finished, so Commit may follow a Finish that already closed the
    // stream.
    if (mStreamFd < 0) return true;
    const bool ok = close(mStreamFd) == 0;
    // Forgotten even when close fails, so Discard does not close the number again after another
    // open may have taken it.
    mStreamFd = -1;
    if (ok) return true;
    why = std::strerror(errno);
  }
  *error = "cannot write " + mTarget.named + ": " + why;
  return false;
}

bool OutputFile::Commit(std::string* error) {
  if (!Finish(error)) return false;
  if (!mReplacement.Begun()) return true;
  std::string why;
  if (mReplacement.Commit(&why)) return true;
  *error = "cannot write " + mTarget.named + ": " + why;
  return false;
}

void OutputFile::Discard() {
  if (mStreamFd >= 0) close(mStreamFd);
  mStreamFd = -1;
  mReplacement.Discard();
}

bool WriteWholeOutput(const std::string& path, const std::string& label, const void* bytes, size_t size,
                      std::string* error) {
  OutputTarget target;
  // On each early return below, the destructor discards what Open made.
  OutputFile file;
  if (!ResolveOutput(path, label, &target, error) || !file.Open(target, error)) return false;
  if (!file.WriteAll(bytes, size)) {
    *error = "cannot write " + label + ": " + std::strerror(errno);
    return false;
  }
  return file.Commit(error);
}

bool WritePngOutput(const CGPixelSurface& surface, const std::string& path, std::string* error) {
  std::vector<unsigned char> png;
  const std::string label = "'" + path + "'";
  if (!CGPixelSurfaceEncodePNG(surface, &png, error)) {
    *error = label + ": " + *error;
    return false;
  }
  return WriteWholeOutput(path, label, png.data(), png.size(), error);
}
