#pragma once
// How the host program fails: every failure carries the exit code it ends the program with and a
// message for the user. Thrown on the main thread only; the reader, audio and writer threads record
// their failure and the main thread throws it after joining them.
#include <string>

enum class ExitCode : int {
  Ok = 0,
  Internal = 1,       // an unexpected failure, such as running out of memory
  Usage = 2,          // bad command line or option value
  Input = 3,          // unreadable or unsuitable input, key or state file
  PlugIn = 4,         // the bundle would not load or answer
  Output = 5,         // the output could not be written
  Interrupted = 130,  // stopped by a signal (interrupt, termination, hang-up) while rendering
};

inline constexpr char kInterruptedMessage[] = "interrupted; no output was written";

struct HostFailure {
  ExitCode code;
  std::string message;
};

[[noreturn]] inline void Fail(ExitCode code, const std::string& message) { throw HostFailure{code, message}; }
