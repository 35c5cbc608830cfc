#pragma once
// A bounded, seeded random-mutation fuzzer in plain C++: it reads a corpus of seed inputs, mutates
// them (bit flips, byte and dictionary insertions, deletions, copies, splices, interesting
// integers) and feeds each result to a target. A target checks its own invariants and aborts on a
// violation; the sanitizers catch memory faults. The input that was running when the process died
// is written to the crash folder, so that `--run FILE` replays it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvfuzz {

using Bytes = std::vector<uint8_t>;

struct FuzzTarget {
  const char* name;
  void (*run)(const uint8_t* data, size_t size);  // the same contract as a libFuzzer entry point
  std::vector<std::string> dictionary;            // tokens worth inserting for this input format
  size_t maxSize;                                 // mutated inputs are cut to this length
};

// The registered targets (FuzzTargets.cpp): adding a target is one entry there.
const std::vector<FuzzTarget>& Targets();

struct FuzzOptions {
  std::string corpusDir;
  std::string crashDir = ".";
  uint64_t seed = 1;
  long long iterations = 10000;
  double seconds = 0;  // > 0: stop after this many seconds even before the iterations ran
};

// Runs every corpus file once, then the mutations; answers the number of inputs run (a failed
// target never returns). An empty or unreadable corpus answers -1.
long long RunFuzz(const FuzzTarget& target, const FuzzOptions& options);

// Replays one file through the target.
bool RunFile(const FuzzTarget& target, const std::string& path);

// A target calls this for an input that its reader accepted, so that a run shows it went past
// the first checks; the suite requires some.
void NoteAccepted();
long long AcceptedCount();

// Invariant check of a target: prints and aborts, so that the crash input is kept.
[[noreturn]] void Fail(const char* target, const char* what);

}  // namespace zvfuzz

#define FUZZ_CHECK(target, cond)                \
  do {                                          \
    if (!(cond)) ::zvfuzz::Fail(target, #cond); \
  } while (0)
