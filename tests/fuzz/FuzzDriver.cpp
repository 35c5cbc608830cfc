/*
 * Runs a target first on each corpus input as it stands and then on mutated copies, keeping the
 * failing input when the process dies. RunFuzz reads the corpus, installs the handlers, and passes
 * each input through RunOne, which records it in globals before calling the target. A fatal
 * signal, a sanitizer's death callback or Fail, by way of abort, then leads to DumpInput, which
 * writes those globals to the crash file. Corpus order and random numbers are fixed, so a seed
 * repeats its sequence of inputs; a time limit only changes where it stops.
 */
#include "FuzzDriver.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// Weak, so the program links without a sanitizer too; the address is then null and must be tested
// before the call.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace zvfuzz {

namespace {

// The input in flight and where to keep it: read by the signal and death handlers.
const uint8_t* gInput = nullptr;
size_t gInputSize = 0;
// Filled in before any input runs, so the handler has no string to build. While it is empty
// nothing is dumped.
char gCrashPath[4096] = {};

// Runs inside a signal handler, so it keeps to open, write and close, which POSIX allows there,
// and to memory that already exists.
void DumpInput() {
  if (!gCrashPath[0]) return;
  int fd = open(gCrashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again. An error ends the loop
  // and leaves a shorter file.
  while (done < gInputSize) {
    ssize_t n = write(fd, gInput + done, gInputSize - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  static const char msg[] = "fuzz: the failing input was written to the crash file\n";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  (void)ignored;
}

void OnFatalSignal(int sig) {
  DumpInput();
  // With the default action back, raising the signal again ends the process by that same signal,
  // so its parent sees the real cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallHandlers(const FuzzTarget& target, const std::string& crashDir) {
  std::snprintf(gCrashPath, sizeof gCrashPath, "%s/crash-%s.bin", crashDir.c_str(), target.name);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, OnFatalSignal);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(DumpInput);
}

// Only the address is kept, so the caller's buffer must live until the target returns.
void RunOne(const FuzzTarget& target, const Bytes& input) {
  gInput = input.data();
  gInputSize = input.size();
  // data() of an empty vector may or may not be null; passing null makes the empty input the same
  // each time.
  target.run(input.empty() ? nullptr : input.data(), input.size());
}

bool ReadFile(const std::string& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal way out and sets other flags; only bad() means that
  // reading failed.
  return !in.bad();
}

std::vector<Bytes> ReadCorpus(const std::string& dir) {
  std::vector<std::string> names;
  // A missing directory gives an empty corpus, which RunFuzz reports as -1. Names with a leading
  // dot are passed over, and with them the directory's own two entries.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());  // directory order varies; runs must not
  std::vector<Bytes> corpus;
  for (const std::string& n : names) {
    Bytes b;
    if (ReadFile(dir + "/" + n, &b)) corpus.push_back(std::move(b));
  }
  return corpus;
}

// splitmix64: a fixed generator, so that one seed gives one run on every standard library.
class Random {
public:
  explicit Random(uint64_t seed) : mState(seed) {}
  uint64_t Next() {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Zero for n = 0 avoids a division by zero but is no valid index, so callers test for an empty
  // container first.
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

private:
  uint64_t mState;
};

// Each further mutation is a coin toss: half the inputs get one, a quarter two, and 1 in 128
// reaches this limit.
constexpr int kMaxStackedMutations = 8;

void InsertBytes(Bytes& b, size_t at, const uint8_t* bytes, size_t n) { b.insert(b.begin() + at, bytes, bytes + n); }

void Mutate(Bytes& b, Random& rng, const FuzzTarget& target, const std::vector<Bytes>& corpus) {
  static const int32_t kInteresting[] = {
      0, 1, -1, 0x7f, 0x80, 0xff, 0x7fff, 0xffff, 0x7fffffff, static_cast<int32_t>(0x80000000u), 0x7ffffffc, 4096};
  // Mostly one mutation, sometimes a stack of them: a small change often still passes the checks.
  int count = 1;
  while (count < kMaxStackedMutations && rng.Below(2)) ++count;
  for (int m = 0; m < count; ++m) {
    // Read again in each round, since the mutation before may have changed the length.
    const size_t size = b.size();
    switch (rng.Below(9)) {
      case 0:  // flip a bit
        if (size) b[rng.Below(size)] ^= static_cast<uint8_t>(1u << rng.Below(8));
        break;
      case 1:  // set a byte
        if (size) b[rng.Below(size)] = static_cast<uint8_t>(rng.Next());
        break;
      case 2: {  // insert random bytes
        uint8_t bytes[8];
        const size_t n = 1 + rng.Below(sizeof bytes);
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(rng.Next());
        InsertBytes(b, rng.Below(size + 1), bytes, n);
        break;
      }
      case 3:  // delete a range
        if (size) {
          // The length is limited by what follows `at`: with 10 bytes and at = 7, n is 1 to 3.
          const size_t at = rng.Below(size), n = 1 + rng.Below(std::min<size_t>(size - at, 64));
          b.erase(b.begin() + at, b.begin() + at + n);
        }
        break;
      case 4:  // copy a range elsewhere
        if (size) {
          const size_t from = rng.Below(size), n = 1 + rng.Below(std::min<size_t>(size - from, 128));
          // A copy, because inserting may move the vector's storage while the source still points
          // into it.
          const Bytes piece(b.begin() + from, b.begin() + from + n);
          InsertBytes(b, rng.Below(size + 1), piece.data(), piece.size());
        }
        break;
      case 5: {  // write an interesting 32-bit integer, little-endian
        const int32_t v = kInteresting[rng.Below(std::size(kInteresting))];
        // The last start that leaves room for four bytes is size - 4, and Below excludes its
        // bound, hence size - 3.
        if (size >= 4) std::memcpy(b.data() + rng.Below(size - 3), &v, 4);
        break;
      }
      case 6:  // insert a token of the format
        if (!target.dictionary.empty()) {
          const std::string& t = target.dictionary[rng.Below(target.dictionary.size())];
          InsertBytes(b, rng.Below(size + 1), reinterpret_cast<const uint8_t*>(t.data()), t.size());
        }
        break;
      case 7:  // splice with another corpus input
        if (!corpus.empty()) {
          const Bytes& other = corpus[rng.Below(corpus.size())];
          const size_t keep = rng.Below(size + 1), from = rng.Below(other.size() + 1);
          b.resize(keep);
          b.insert(b.end(), other.begin() + from, other.end());
        }
        break;
      default:  // truncate
        b.resize(rng.Below(size + 1));
        break;
    }
  }
  // Cut once after the whole stack, so it may grow past the limit in between. Corpus inputs run
  // unchanged never come here and can be longer.
  if (b.size() > target.maxSize) b.resize(target.maxSize);
}

}  // namespace

namespace {
// Counts over the whole process; RunFuzz does not reset it.
long long gAccepted = 0;
}  // namespace

void NoteAccepted() { ++gAccepted; }
long long AcceptedCount() { return gAccepted; }

void Fail(const char* target, const char* what) {
  std::fprintf(stderr, "fuzz %s: invariant broken: %s\n", target, what);
  std::abort();
}

long long RunFuzz(const FuzzTarget& target, const FuzzOptions& options) {
  const std::vector<Bytes> corpus = ReadCorpus(options.corpusDir);
  // Also guards the loop below, which picks a corpus element without testing for an empty list.
  if (corpus.empty()) return -1;
  InstallHandlers(target, options.crashDir);
  const auto start = std::chrono::steady_clock::now();
  long long runs = 0;
  for (const Bytes& seed : corpus) {
    RunOne(target, seed);
    ++runs;
  }
  Random rng(options.seed);
  for (long long i = 0; i < options.iterations; ++i) {
    // The clock is read once in 64 rounds to keep it cheap, and zero or negative seconds mean no
    // limit. The corpus has already run in full by then, even if that alone used up the time.
    if (options.seconds > 0 && (i & 63) == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > options.seconds)
      break;
    Bytes input = corpus[rng.Below(corpus.size())];
    Mutate(input, rng, target, corpus);
    RunOne(target, input);
    ++runs;
  }
  return runs;
}

// Installs no handlers, so unless RunFuzz ran earlier in the process, a failure here writes no
// crash file.
bool RunFile(const FuzzTarget& target, const std::string& path) {
  Bytes input;
  if (!ReadFile(path, &input)) return false;
  RunOne(target, input);
  return true;
}

}  // namespace zvfuzz
