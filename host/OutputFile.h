#pragma once
// An output of the host program (the audio or the state file), made so that it is never a hazard:
// - a path that does not exist, or names a regular file, gets a temporary file beside it (beside
//   the link's target when the path is a symbolic link), renamed onto it only by Commit, so a
//   failure leaves nothing behind and an earlier file as it was (zv::FileReplacement; the
//   replaced file keeps its permissions);
// - a character device or a FIFO (/dev/null, a pipe) is written directly as a stream, never
//   replaced; what was streamed before a failure cannot be taken back;
// - a folder, a block device, a socket or a dangling symbolic link is refused.
// One thread uses an output at a time; nothing here throws.
#include <sys/types.h>

#include <string>

#include "FileReplace.h"

enum class OutputKind { File, Stream };

struct OutputTarget {
  std::string named;   // how messages name it, such as "'out.wav'" or "the state file 'a.state'"
  std::string target;  // a file: where it is renamed to (links followed); a stream: the path opened
  OutputKind kind = OutputKind::File;
  bool fifo = false;  // a stream known to be unseekable before it is opened
};

// Classifies path; false with a message when it is refused. label names it in messages.
bool ResolveOutput(const std::string& path, const std::string& label, OutputTarget* target, std::string* error);

class OutputFile {
public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Makes the temporary file (or opens the stream: a FIFO waits here for its reader).
  bool Open(const OutputTarget& target, std::string* error);
  int Fd() const { return mStreamFd >= 0 ? mStreamFd : mReplacement.Fd(); }
  bool Seekable() const;
  const OutputTarget& Target() const { return mTarget; }
  // Writes all of bytes at the current position.
  bool WriteAll(const void* bytes, size_t size);
  // Closes the descriptor; false when the data may not have reached the file (then Discard).
  bool Finish(std::string* error);
  // Renames the finished temporary file onto the target; a stream has nothing to do.
  bool Commit(std::string* error);
  // Closes and removes a temporary file not committed; idempotent.
  void Discard();

private:
  OutputTarget mTarget;
  zv::FileReplacement mReplacement;
  int mStreamFd = -1;
};

// Whether two paths name the same file (links followed): the same device and inode, or, for a
// file not made yet, the same name in the same folder.
bool SameFile(const std::string& a, const std::string& b);

// Writes bytes to the output at path as a whole (through Open, WriteAll and Commit); label names
// it in messages. False with a message.
// Writes the surface as a PNG output (encoded in memory, then through WriteWholeOutput).
struct CGPixelSurface;
bool WritePngOutput(const CGPixelSurface& surface, const std::string& path, std::string* error);

bool WriteWholeOutput(const std::string& path, const std::string& label, const void* bytes, size_t size,
                      std::string* error);
