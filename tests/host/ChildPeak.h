#pragma once
// Waits for a child program while watching its peak resident set (VmHWM in /proc/<pid>/status).
// The rusage of a child spawned with vfork semantics (posix_spawn) counts the parent's resident
// set from before the exec, so it cannot tell a small program from a large parent; the child's
// own high-water mark can. Shared by the host tests and the host benchmark.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace childpeak {

// The process's high-water resident set in KB, 0 when it cannot be read.
inline long HighWaterKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// waitpid, reading the high-water mark every pollMicroseconds until the child ends; the last
// reading is within one poll of the end, and the mark never falls.
inline pid_t WaitWatchingPeak(pid_t pid, int* status, long* peakKb, useconds_t pollMicroseconds = 5000) {
  *peakKb = 0;
  for (;;) {
    *peakKb = std::max(*peakKb, HighWaterKb(pid));
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r != 0) return r;
    usleep(pollMicroseconds);
  }
}

}  // namespace childpeak
