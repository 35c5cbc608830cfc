#pragma once
// Replacing a file so that the user loses nothing: the new contents go to a hidden temporary file
// beside the target, made exclusively (nothing planted there is ever opened), and are renamed onto
// the target only when whole, so a failure (a full disk, an interrupt) leaves the earlier file as
// it was and no temporary file. The replacement keeps the earlier file's permissions, and its owner
// and group where the process may set them. Each caller picks its rules for links, protected files
// and files that a rename would change.
//
// Error texts are the reason alone ("No space left on device"); callers say what was being written.
// Nothing here throws; one thread uses a replacement at a time.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace zv {

struct ReplaceRules {
  // A symbolic link at the path is followed: its target is replaced and the link stays (a link to
  // nothing is refused). False: the link itself is replaced by the new file, its target untouched.
  bool followLinks = true;
  // The permissions of a new file, less the umask.
  mode_t newMode = 0666;
  // An existing file the process may not write is refused, not replaced. The kernel lets the
  // superuser write any file; it is held to the file's write bits instead, so a file nobody may
  // write (such as mode 0444) is refused for it too.
  bool refuseProtected = false;
  // ReplaceFile only: where a rename would lose what the user set up (the file has further hard
  // links, or its owner cannot be kept) or no new file can be made in its folder, a file the
  // process may write is rewritten in place instead: its space is reserved first, and should the
  // write still fail, the earlier contents are put back.
  bool inPlace = false;
  // The data reaches the disk before the rename.
  bool sync = true;
};

// The folder a path's last name lies in ("." for a bare name) and that last name.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);

// The protection rule of ReplaceRules::refuseProtected: whether the process may write the
// existing file at path, whose status is st.
bool MayWrite(const std::string& path, const struct stat& st);

// A replacement in the making. Begin makes the temporary file; the caller writes (and may seek)
// through Fd; Commit renames it onto the target; anything else removes it.
class FileReplacement {
public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() { Discard(); }

  bool Begin(const std::string& path, const ReplaceRules& rules, std::string* error);
  int Fd() const { return mFd; }
  // Where the file goes (a followed link's target); known once Begin has got that far.
  const std::string& Target() const { return mTarget; }
  bool TargetExists() const { return mExists; }
  // Whether the rename would lose something of the earlier file: further hard links, its owner.
  bool LosesSomething() const { return mLoses; }
  // Whether Begin failed only because no new file could be made beside the target.
  bool NoNewFile() const { return mNoNewFile; }
  // Whether a temporary file is in being (begun, neither committed nor discarded).
  bool Begun() const { return !mTemp.empty(); }
  // Flushes (when the rules say so) and closes the temporary file, so that several replacements
  // can all be closed before any is renamed; on failure the temporary file is removed.
  bool Close(std::string* error);
  // Closes (unless Close did) and renames; on failure the temporary file is removed.
  bool Commit(std::string* error);
  // Closes and removes the temporary file; idempotent.
  void Discard();

private:
  std::string mTarget;
  std::string mTemp;
  int mFd = -1;
  int mSlot = -1;
  bool mExists = false;
  bool mLoses = false;
  bool mNoNewFile = false;
  bool mSync = true;
};

// Replaces the file at path with size bytes under rules.
bool ReplaceFile(const std::string& path, const void* bytes, size_t size, const ReplaceRules& rules,
                 std::string* error);

// Writes all of size bytes to fd at its position; false with errno set on failure.
bool WriteAllTo(int fd, const void* bytes, size_t size);

// Removes every temporary file begun and neither committed nor discarded. Async-signal-safe: for a
// signal handler that ends the program at once.
void RemoveTemporaryFiles();

}  // namespace zv
