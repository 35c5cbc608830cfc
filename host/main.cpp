// zarvolint2-host: an offline host that loads the plug-in bundle the way the real host does and
// rides audio files with it, streaming them block by block through an audio thread of its own.
// This file dispatches the commands and turns every failure into a message and an exit code.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <atomic>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "HostCommands.h"
#include "HostFailure.h"
#include "HostOptions.h"

namespace {

std::string DefaultBundlePath(const char* argv0) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
  const auto slash = exe.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
  return dir + "/../lib/Zarvolint2.so";
}

// Raised by an interrupt, termination or hang-up: the render stops and removes its temporary files.
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The first signal asks the render to stop and clean up; a second one ends the program at once,
// but not before the hidden temporary files (gigabytes, perhaps) are removed.
extern "C" void RequestStop(int signal) {
  if (!gStop.exchange(true)) return;
  zv::RemoveTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void HandleSignals() {
  // A pipe closed by its reader is a write error like any other, reported and cleaned up, not a
  // signal that ends the program with its temporary files left behind.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction stop {};
  stop.sa_handler = RequestStop;
  sigemptyset(&stop.sa_mask);
  // No restart: a FIFO still waiting for its reader gives up.
  stop.sa_flags = 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &stop, nullptr);
}

int Report(ExitCode code, const std::string& message) {
  std::fprintf(stderr, "zarvolint2-host: %s\n", message.c_str());
  if (code == ExitCode::Usage) std::fprintf(stderr, "run 'zarvolint2-host --help' for the options\n");
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  HandleSignals();
  try {
    const HostOptions o = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), DefaultBundlePath(argv[0]));
    switch (o.command) {
      case Command::Help:
        std::fputs(UsageText().c_str(), o.helpToStdout ? stdout : stderr);
        return static_cast<int>(o.helpToStdout ? ExitCode::Ok : ExitCode::Usage);
      case Command::Info: return RunInfo(o);
      case Command::Render: return RunRender(o, &gStop);
    }
    return static_cast<int>(ExitCode::Internal);
  } catch (const HostFailure& f) {
    return Report(f.code, f.message);
  } catch (const std::bad_alloc&) {
    return Report(ExitCode::Internal, "out of memory");
  } catch (const std::exception& e) {
    return Report(ExitCode::Internal, std::string("unexpected failure: ") + e.what());
  } catch (...) {
    return Report(ExitCode::Internal, "unexpected failure");
  }
}
