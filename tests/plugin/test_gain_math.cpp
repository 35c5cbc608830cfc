// The rider's block conversions between levels and factors, and its gain block: every kernel returns,
// bit for bit, what the scalar library calls and definitions return, over the whole range the engine
// converts and beyond it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "Decibels.h"
#include "GainMath.h"

using zv::GainMath;

namespace zv {
// Failure messages show the kernel by name.
inline void PrintTo(GainMath::Kernel k, std::ostream* os) {
  *os << (k == GainMath::Kernel::Plain ? "Plain" : "Vector");
}
}  // namespace zv

namespace {

const GainMath::Kernel kKernels[] = {GainMath::Kernel::Plain, GainMath::Kernel::Vector};

std::string Name(const testing::TestParamInfo<GainMath::Kernel>& info) {
  return info.param == GainMath::Kernel::Plain ? "Plain" : "Vector";
}

class GainKernel : public testing::TestWithParam<GainMath::Kernel> {
protected:
  void SetUp() override {
    mPrevious = GainMath::ActiveKernel();
    if (!GainMath::SetKernel(GetParam())) GTEST_SKIP() << "this CPU cannot run the kernel";
  }
  void TearDown() override { GainMath::SetKernel(mPrevious); }

private:
  GainMath::Kernel mPrevious = GainMath::Kernel::Plain;
};

// The meters' BS.1770 calibration, -0.691 dB as a factor on the root mean square.
double LoudnessCalibration() { return 0.9235278572249818; }

std::uint64_t Bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Deterministic uniform doubles in [lo, hi].
std::vector<double> Uniform(double lo, double hi, int count, std::uint64_t seed) {
  std::vector<double> v(static_cast<size_t>(count));
  for (double& x : v) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = lo + (hi - lo) * (static_cast<double>(seed >> 11) * 0x1.0p-53);
  }
  return v;
}

// Arguments around every multiple of ln 2 / 256 in [-lo, hi]: where exp's reduction switches to
// the next table entry and rounds the index half way, a few steps either side.
std::vector<double> TableEdges(double lo, double hi) {
  std::vector<double> v;
  const double step = std::log(2.0) / 256.0;
  for (double k = std::ceil(lo / step); k * step <= hi; k += 1.0) {
    double x = k * step;
    for (int j = 0; j < 3; ++j) x = std::nextafter(x, -INFINITY);
    for (int j = 0; j < 7; ++j, x = std::nextafter(x, INFINITY)) v.push_back(x);
  }
  return v;
}

// Ranges of arguments for exp: the engine converts dB values between the floor (-144 dB) and the
// largest gain it can smooth to, times ln 10 / 20, so about [-16.6, 16.6]; the rest covers every
// path the library takes (tiny, large, overflow, underflow into subnormals).
struct ExpRange {
  const char* name;
  double lo, hi;
  int count;
};
const ExpRange kExpRanges[] = {
    {"engine", -144.0 * zv::kNeperPerDb, 144.0 * zv::kNeperPerDb, 3000000},
    {"near zero", -1e-3, 1e-3, 200000},
    {"tiny", -0x1p-50, 0x1p-50, 100000},
    {"wide", -760.0, 720.0, 1000000},
    {"subnormal results", -745.2, -708.0, 100000},
};

using Block = void (*)(const double*, double*, int);

// The block's results against the library's function, bit for bit (any NaN for a NaN); the first
// few that differ are shown.
void ExpectLikeLibrary(Block block, double (*library)(double), const char* name, const std::vector<double>& x,
                       const std::string& what) {
  std::vector<double> y(x.size());
  block(x.data(), y.data(), static_cast<int>(x.size()));
  int shown = 0, wrong = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double want = library(x[i]);
    if (Bits(y[i]) != Bits(want) && !(std::isnan(y[i]) && std::isnan(want))) {
      ++wrong;
      if (shown++ < 5)
        ADD_FAILURE() << what << ": " << name << "(" << std::hexfloat << x[i] << ") = " << y[i] << ", library " << want;
    }
  }
  EXPECT_EQ(wrong, 0) << what << " (of " << x.size() << ")";
}

// The block's worst error over x in units in the last place of its results, against the function
// in long double.
double WorstUlps(Block block, long double (*reference)(long double), const std::vector<double>& x) {
  std::vector<double> y(x.size());
  block(x.data(), y.data(), static_cast<int>(x.size()));
  double worst = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const long double ref = reference(static_cast<long double>(x[i]));
    const double ulp = std::fabs(std::nextafter(y[i], INFINITY) - y[i]);
    worst = std::max(worst, static_cast<double>(std::fabs(static_cast<long double>(y[i]) - ref) / ulp));
  }
  return worst;
}

void ExpectExpLikeLibrary(const std::vector<double>& x, const std::string& what) {
  ExpectLikeLibrary(
      GainMath::ExpBlock, [](double v) { return std::exp(v); }, "exp", x, what);
}

TEST_P(GainKernel, ExpIsTheLibrarysBitForBit) {
  for (const ExpRange& r : kExpRanges) ExpectExpLikeLibrary(Uniform(r.lo, r.hi, r.count, 17), r.name);
  ExpectExpLikeLibrary(TableEdges(-20.0, 20.0), "table edges");
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  ExpectExpLikeLibrary({0.0,
                        -0.0,
                        0x1p-54,
                        -0x1p-54,
                        std::nextafter(0x1p-54, 0.0),
                        0x1p-1074,
                        511.9999,
                        512.0,
                        -512.0,
                        709.78,
                        709.79,
                        -745.13,
                        -745.14,
                        -1000.0,
                        1000.0,
                        inf,
                        -inf,
                        nan,
                        -nan,
                        std::numeric_limits<double>::max(),
                        -std::numeric_limits<double>::max()},
                       "special values");
}

// An independent bound: within one unit in the last place of exp taken in long double.
TEST_P(GainKernel, ExpIsWithinOneUlpOverTheEngineRange) {
  const std::vector<double> x = Uniform(-144.0 * zv::kNeperPerDb, 144.0 * zv::kNeperPerDb, 200000, 5);
  EXPECT_LE(WorstUlps(
                GainMath::ExpBlock, [](long double v) { return std::exp(v); }, x),
            1.0);
}

// DbToFactor over blocks of every length around the vector width, in place and not: the floor
// and everything at or below it (NaN, -inf) give exactly 0.
TEST_P(GainKernel, DbToFactorIsTheScalarsBitForBit) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> db = {zv::kFloorDb,
                            std::nextafter(zv::kFloorDb, 0.0),
                            std::nextafter(zv::kFloorDb, -inf),
                            -inf,
                            inf,
                            nan,
                            0.0,
                            -0.0,
                            9.0,
                            -9.0,
                            -200.0,
                            7000.0,
                            -7000.0,
                            1e-300};
  const std::vector<double> sweep = Uniform(-150.0, 150.0, 100000, 3);
  db.insert(db.end(), sweep.begin(), sweep.end());
  for (int length = 0; length <= 9; ++length)
    for (size_t start = 0; start + static_cast<size_t>(length) <= 40; ++start) {
      std::vector<double> out(static_cast<size_t>(length), -1.0),
          inPlace(db.begin() + static_cast<long>(start), db.begin() + static_cast<long>(start) + length);
      GainMath::DbToFactorBlock(db.data() + start, out.data(), length);
      GainMath::DbToFactorBlock(inPlace.data(), inPlace.data(), length);
      for (int i = 0; i < length; ++i) {
        const double want = zv::DbToFactor(db[start + static_cast<size_t>(i)]);
        ASSERT_EQ(Bits(out[static_cast<size_t>(i)]), Bits(want)) << "db " << db[start + static_cast<size_t>(i)];
        ASSERT_EQ(Bits(inPlace[static_cast<size_t>(i)]), Bits(want));
      }
    }
  std::vector<double> out(db.size());
  GainMath::DbToFactorBlock(db.data(), out.data(), static_cast<int>(db.size()));
  int wrong = 0;
  for (size_t i = 0; i < db.size(); ++i) wrong += Bits(out[i]) != Bits(zv::DbToFactor(db[i]));
  EXPECT_EQ(wrong, 0);
}

// Deterministic doubles spread evenly in log between lo and hi (both positive).
std::vector<double> LogUniform(double lo, double hi, int count, std::uint64_t seed) {
  std::vector<double> v = Uniform(std::log(lo), std::log(hi), count, seed);
  for (double& x : v) x = std::exp(x);
  return v;
}

void ExpectLogLikeLibrary(const std::vector<double>& x, const std::string& what) {
  ExpectLikeLibrary(
      GainMath::LogBlock, [](double v) { return std::log(v); }, "log", x, what);
}

// The engine takes the log of amplitudes above the floor amplitude (6.3e-8) up to whatever a
// huge input gives; the rest covers every path the library takes.
TEST_P(GainKernel, LogIsTheLibrarysBitForBit) {
  ExpectLogLikeLibrary(LogUniform(6.309e-8, 100.0, 3000000, 23), "engine");
  ExpectLogLikeLibrary(Uniform(0.5, 2.0, 500000, 29), "around 1");
  ExpectLogLikeLibrary(LogUniform(1e-300, 1e300, 1000000, 31), "wide");
  ExpectLogLikeLibrary(LogUniform(4.9e-324, 2.2e-308, 10000, 37), "subnormal");
  // Every table interval's edges: z = 0.6875 .. 1.375 in steps of 2^-8 and 2^-7, a few steps either
  // side, in several binades.
  std::vector<double> edges;
  for (int e : {-24, -3, -1, 0, 1, 7, 600})
    for (double z = 0.6875; z <= 1.375; z += z < 1.0 ? 0x1p-8 : 0x1p-7) {
      double x = std::ldexp(z, e);
      for (int j = 0; j < 3; ++j) x = std::nextafter(x, 0.0);
      for (int j = 0; j < 7; ++j, x = std::nextafter(x, INFINITY)) edges.push_back(x);
    }
  ExpectLogLikeLibrary(edges, "table edges");
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  ExpectLogLikeLibrary({1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 2.0, 0.5, 0.25, 4.0, std::exp(1.0),
                        std::exp(0.25), std::exp(-0.25), 0.0, -0.0, -1.0, -inf, inf, nan, 4.9e-324,
                        std::numeric_limits<double>::max(), std::numeric_limits<double>::min()},
                       "special values");
}

// An independent bound: within one unit in the last place of log taken in long double.
TEST_P(GainKernel, LogIsWithinOneUlpOverTheEngineRange) {
  const std::vector<double> x = LogUniform(6.309e-8, 100.0, 200000, 41);
  EXPECT_LE(WorstUlps(
                GainMath::LogBlock, [](long double v) { return std::log(v); }, x),
            1.0);
}

// MeanSquareToDb over blocks, in place and not, with the floor, NaN and infinity among them.
TEST_P(GainKernel, MeanSquareToDbIsTheScalarsBitForBit) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double floorMs = zv::kFloorAmplitude * zv::kFloorAmplitude;
  std::vector<double> ms = {
      0.0, -0.0,   floorMs, std::nextafter(floorMs, 1.0),      std::nextafter(floorMs, 0.0), inf, nan, -1.0,
      1.0, 1e-300, 1e300,   std::numeric_limits<double>::max()};
  const std::vector<double> sweep = LogUniform(1e-16, 1e4, 200000, 43);
  ms.insert(ms.end(), sweep.begin(), sweep.end());
  for (double calibration : {1.0, LoudnessCalibration()}) {
    for (int length = 0; length <= 9; ++length) {
      std::vector<double> out(static_cast<size_t>(length), -1.0), inPlace(ms.begin(), ms.begin() + length);
      GainMath::MeanSquareToDbBlock(ms.data(), calibration, out.data(), length);
      GainMath::MeanSquareToDbBlock(inPlace.data(), calibration, inPlace.data(), length);
      for (int i = 0; i < length; ++i) {
        const double want = zv::MeanSquareToDb(ms[static_cast<size_t>(i)], calibration);
        ASSERT_EQ(Bits(out[static_cast<size_t>(i)]), Bits(want)) << "ms " << ms[static_cast<size_t>(i)];
        ASSERT_EQ(Bits(inPlace[static_cast<size_t>(i)]), Bits(want));
      }
    }
    std::vector<double> out(ms.size());
    GainMath::MeanSquareToDbBlock(ms.data(), calibration, out.data(), static_cast<int>(ms.size()));
    int wrong = 0;
    for (size_t i = 0; i < ms.size(); ++i) wrong += Bits(out[i]) != Bits(zv::MeanSquareToDb(ms[i], calibration));
    EXPECT_EQ(wrong, 0) << "calibration " << calibration;
  }
}

// Only the wanted samples need converting: those are the scalar's bit for bit, in every pattern of
// wanted and unwanted (0 and -0) lanes.
TEST_P(GainKernel, MeanSquareToDbWhereWanted) {
  const std::vector<double> ms = LogUniform(1e-16, 1e4, 64, 47);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int pattern = 0; pattern < 256; ++pattern) {
    std::vector<double> where(ms.size()), db(ms.size(), -1.0);
    for (size_t i = 0; i < ms.size(); ++i) {
      const int bit = (pattern >> (i % 8)) & 1;
      where[i] = bit ? (i % 3 == 0 ? nan : 1.0) : (i % 2 ? -0.0 : 0.0);
    }
    GainMath::MeanSquareToDbBlock(ms.data(), LoudnessCalibration(), db.data(), static_cast<int>(ms.size()),
                                  where.data());
    for (size_t i = 0; i < ms.size(); ++i) {
      if (where[i] == 0.0) continue;
      ASSERT_EQ(Bits(db[i]), Bits(zv::MeanSquareToDb(ms[i], LoudnessCalibration()))) << "pattern " << pattern;
    }
  }
}

// The gain block is, bit for bit, the levels, the gain computer's steps and the factors taken sample
// by sample, whatever the length (groups of four and the samples after them), the riding pattern,
// the settings and where a block is split.
TEST_P(GainKernel, RideGainBlockIsTheSampleBySampleGainComputer) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  std::vector<double> mainMs = LogUniform(1e-12, 10.0, 600, 53), sideMs = LogUniform(1e-12, 10.0, 600, 59);
  // Silence, a level at 0 dB, mean squares that are not finite.
  for (int i : {5, 6, 7, 8, 300}) mainMs[static_cast<size_t>(i)] = 0.0;
  mainMs[11] = 1.0, mainMs[12] = nan, mainMs[13] = inf, sideMs[14] = nan, sideMs[15] = 0.0;
  struct Case {
    const char* name;
    int riding;  // 0 never, 1 always, 2 runs of varying length, 3 every other sample, NaN flags among them
    bool hold, sideLevel;
  };
  const Case cases[] = {{"always", 1, false, false},      {"never", 0, false, false},    {"never held", 0, true, false},
                        {"runs", 2, false, false},        {"runs held", 2, true, false}, {"runs side", 2, false, true},
                        {"alternate held", 3, true, true}};
  for (const Case& c : cases) {
    std::vector<double> riding(mainMs.size());
    for (size_t i = 0; i < riding.size(); ++i) {
      const bool on = c.riding == 1 || (c.riding == 2 && (i / (3 + i % 11)) % 2 == 0) || (c.riding == 3 && i % 2);
      riding[i] = on ? (i % 37 == 0 ? nan : 1.0) : (i % 5 ? 0.0 : -0.0);
    }
    for (int length : {0, 1, 3, 4, 5, 7, 8, 9, 12, 13, 511, 600}) {
      for (int split : {0, 1, 6}) {
        if (split > length) continue;
        zv::GainRide ride{-20.0, -9.0, 15.0, -3.0, 0.9990, c.hold, c.sideLevel, 2.5, -4.0};
        zv::GainRide expected = ride, advanced = ride;
        std::vector<double> want(static_cast<size_t>(length)), got(want.size(), -1.0);
        for (int i = 0; i < length; ++i) {
          const bool levels = riding[i] != 0.0;
          const double mainDb = levels ? zv::MeanSquareToDb(mainMs[i], LoudnessCalibration()) : 0.0;
          const double sideDb = levels ? zv::MeanSquareToDb(sideMs[i], 1.0) : 0.0;
          want[i] = zv::DbToFactor(expected.Step(riding[i], mainDb, sideDb));
        }
        // Two blocks: the state carries from the first to the second.
        GainMath::RideGainBlock(ride, mainMs.data(), LoudnessCalibration(), sideMs.data(), 1.0, riding.data(),
                                got.data(), split);
        GainMath::RideGainBlock(ride, mainMs.data() + split, LoudnessCalibration(), sideMs.data() + split, 1.0,
                                riding.data() + split, got.data() + split, length - split);
        for (int i = 0; i < length; ++i)
          ASSERT_EQ(Bits(got[i]), Bits(want[i]))
              << c.name << ", length " << length << ", split " << split << ", sample " << i;
        EXPECT_EQ(Bits(ride.smoothedDb), Bits(expected.smoothedDb)) << c.name << ", length " << length;
        EXPECT_EQ(Bits(ride.lastGainDb), Bits(expected.lastGainDb)) << c.name << ", length " << length;
        // Without factors the state advances alike.
        GainMath::RideGainBlock(advanced, mainMs.data(), LoudnessCalibration(), sideMs.data(), 1.0, riding.data(),
                                nullptr, length);
        EXPECT_EQ(Bits(advanced.smoothedDb), Bits(expected.smoothedDb)) << c.name << ", length " << length;
        EXPECT_EQ(Bits(advanced.lastGainDb), Bits(expected.lastGainDb)) << c.name << ", length " << length;
      }
    }
  }
}

TEST(GainMathKernels, PlainIsAlwaysAvailableAndAnUnavailableOneChangesNothing) {
  EXPECT_TRUE(GainMath::KernelAvailable(GainMath::Kernel::Plain));
  const GainMath::Kernel before = GainMath::ActiveKernel();
  if (!GainMath::KernelAvailable(GainMath::Kernel::Vector)) {
    EXPECT_FALSE(GainMath::SetKernel(GainMath::Kernel::Vector));
    EXPECT_EQ(GainMath::ActiveKernel(), before);
  } else {
    // Where the CPU has it, the vector kernel is the default.
    EXPECT_EQ(before, GainMath::Kernel::Vector);
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kernels, GainKernel, testing::ValuesIn(kKernels), Name);
