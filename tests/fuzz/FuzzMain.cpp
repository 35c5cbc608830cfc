// zv_fuzz TARGET --corpus DIR [--iterations N] [--seconds S] [--seed N] [--crash-dir DIR]
// zv_fuzz TARGET --run FILE
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzDriver.h"

namespace {

// Prints the reason, the syntax and the registered target names to stderr, and returns 2 so that
// main can pass it straight on as the exit status.
int Usage(const char* why) {
  std::fprintf(stderr,
               "zv_fuzz: %s\nusage: zv_fuzz TARGET --corpus DIR [--iterations N] [--seconds S] [--seed N] "
               "[--crash-dir DIR]\n       zv_fuzz TARGET --run FILE\ntargets:",
               why);
  for (const auto& t : zvfuzz::Targets()) std::fprintf(stderr, " %s", t.name);
  std::fprintf(stderr, "\n");
  return 2;
}

bool ParseCount(const char* text, long long* out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so a stale value would refuse a good
  // number.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  // Refuses overflow, text without digits, trailing characters and negatives: "12x" stops at the
  // x, so *end is not zero. *out is then left untouched.
  if (errno || end == text || *end || v < 0) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no target given");
  const zvfuzz::FuzzTarget* target = nullptr;
  // The pointer stays valid through main because Targets() returns a reference to a static vector.
  for (const auto& t : zvfuzz::Targets())
    if (std::strcmp(t.name, argv[1]) == 0) target = &t;
  if (!target) return Usage("unknown target");

  zvfuzz::FuzzOptions options;
  std::string replay;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value, so arguments are consumed in pairs.
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    const char* value = argv[++i];
    long long n = 0;
    if (arg == "--corpus") {
      options.corpusDir = value;
    } else if (arg == "--crash-dir") {
      options.crashDir = value;
    } else if (arg == "--run") {
      replay = value;
    } else if (arg == "--iterations" && ParseCount(value, &n)) {
      options.iterations = n;
    } else if (arg == "--seed" && ParseCount(value, &n)) {
      options.seed = static_cast<uint64_t>(n);
    } else if (arg == "--seconds" && ParseCount(value, &n)) {
      options.seconds = static_cast<double>(n);
    } else {
      // A count that ParseCount refuses also ends here: "--seed 5x" fails its branch's condition
      // and falls through.
      return Usage(("bad argument " + arg + " " + value).c_str());
    }
  }
  // --run wins over --corpus when both are given.
  if (!replay.empty()) {
    if (!zvfuzz::RunFile(*target, replay)) return Usage("cannot read the file to run");
    std::printf("zv_fuzz %s: %s ran clean\n", target->name, replay.c_str());
    return 0;
  }
  if (options.corpusDir.empty()) return Usage("no corpus folder given");
  const long long runs = zvfuzz::RunFuzz(*target, options);
  if (runs < 0) return Usage("the corpus folder holds no readable input");
  std::printf("zv_fuzz %s: %lld inputs ran clean, %lld accepted (seed %llu)\n", target->name, runs,
              zvfuzz::AcceptedCount(), static_cast<unsigned long long>(options.seed));
  return 0;
}
