// The rider's block loops against the per-sample operations they stand for, bit for bit, from every
// state a line can be in. SampleDelayLine::Push and Biquad::FilterSample themselves are checked in
// test_sample_delay_line.cpp and test_biquad.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "MeterKernels.h"
#include "RideKernels.h"

using namespace zv2;

namespace {

// Each sample differs from the others, so an output taken from the wrong place cannot pass for the
// right one: Ramp(3, 1.0) is 1, 2, 3.
std::vector<double> Ramp(int n, double base) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = base + i;
  return v;
}

// Two lines over their own storage, in the same state.
struct LinePair {
  // Both lines get the same calls in the same order, so they differ later only if the kernel does.
  // Each buffer holds one double more than its line is told of; SameState compares that one too,
  // so a write one past the capacity shows.
  LinePair(int capacity, int length, int pushesBefore, double restart)
      : a(static_cast<size_t>(capacity) + 1), b(a.size()) {
    kernel.Attach(a.data(), capacity);
    plain.Attach(b.data(), capacity);
    for (SampleDelayLine* line : {&kernel, &plain}) {
      line->SetLength(length);
      for (int i = 0; i < pushesBefore; ++i) line->Push(-1000.0 - i);
      line->Restart(restart);
      // Half as many pushes after the restart leave some lines part filled and others full. With
      // length 5, pushesBefore 5 gives 2 pushes, so the next three outputs are still the restart
      // value; pushesBefore 13 gives 6, more than a whole length.
      for (int i = 0; i < pushesBefore / 2; ++i) line->Push(-2000.0 - i);
    }
  }
  bool SameState() const {
    return kernel.position == plain.position && kernel.filling == plain.filling && kernel.length == plain.length &&
           std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
  }
  // The constructor sizes b from a.size(), so a has to stay declared first. The lines write
  // straight into these vectors, which must not be resized once attached.
  std::vector<double> a, b;
  SampleDelayLine kernel, plain;
};

struct LineCase {
  int length, pushesBefore, n;
};

std::vector<LineCase> LineCases() {
  std::vector<LineCase> cases;
  // Block sizes fall below, at and above the length, and 3 * length + 2 goes round several times.
  // Lengths 0 and 1 also produce sizes below 1, which are dropped, leaving 6 and 7 sizes against 8
  // for the others: 5 * (6 + 7 + 4 * 8) = 225 cases.
  for (int length : {0, 1, 2, 5, 256, 257})
    for (int before : {0, 1, length / 2, length, 2 * length + 3})
      for (int n : {1, 2, length - 1, length, length + 1, 3 * length + 2, 256, 513})
        if (n >= 1) cases.push_back({length, before, n});
  return cases;
}

}  // namespace

TEST(RideKernels, PushBlockIsPushSampleBySample) {
  int cases = 0;
  for (const LineCase& c : LineCases()) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "length " << c.length << " before " << c.pushesBefore << " n " << c.n
                                      << (inPlace ? " in place" : ""));
      LinePair lines(600, c.length, c.pushesBefore, 0.375);
      std::vector<double> in = Ramp(c.n, 1.0), out(in.size()), expected(in.size());
      // Worked out before the kernel runs, because the in-place call overwrites the input. There
      // the kernel must have taken each input before it writes an output over it.
      for (int i = 0; i < c.n; ++i) expected[static_cast<size_t>(i)] = lines.plain.Push(in[static_cast<size_t>(i)]);
      if (inPlace) {
        PushBlock(lines.kernel, in.data(), in.data(), c.n);
        out = in;
      } else {
        PushBlock(lines.kernel, in.data(), out.data(), c.n);
      }
      ASSERT_EQ(out, expected);
      ASSERT_TRUE(lines.SameState());
      ++cases;
    }
  }
  // The 225 cases in two layouts make 450, so this fails if the table of cases shrinks to a
  // fraction of its size.
  EXPECT_GT(cases, 200);
}

TEST(RideKernels, PushBlockKeepLastAnswersTheLastPush) {
  int cases = 0;
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " before " << c.pushesBefore << " n " << c.n);
    LinePair lines(600, c.length, c.pushesBefore, -0.5);
    const std::vector<double> in = Ramp(c.n, 1.0);
    double expected = 0.0;
    for (double x : in) expected = lines.plain.Push(x);
    ASSERT_EQ(PushBlockKeepLast(lines.kernel, in.data(), c.n), expected);
    // Only one output is returned, yet every input must still be stored: position and contents end
    // as after n single pushes.
    ASSERT_TRUE(lines.SameState());
    ++cases;
  }
  EXPECT_GT(cases, 100);
}

// No push, no last output: nothing before the input is read and nothing changes.
TEST(RideKernels, PushBlockKeepLastWithoutPushesChangesNothing) {
  for (int length : {0, 1, 4, 8}) {
    for (int before : {0, 3, 20}) {
      LinePair lines(8, length, before, 0.5);
      const double around[2] = {99.0, 1.0};  // what lies just before the input must stay unread
      // A line of length 0 answers its input, so a kernel that took in[n - 1] without checking n
      // would return the 99.0 here.
      EXPECT_EQ(PushBlockKeepLast(lines.kernel, around + 1, 0), 0.0) << length << " " << before;
      EXPECT_TRUE(lines.SameState()) << length << " " << before;
    }
  }
}

// Under each kernel (the loudness meter's choice), apart and in place, at lengths around the
// vector kernel's lag and its 256-sample pieces.
class CascadeKernel : public testing::TestWithParam<LoudnessMeter::Kernel> {};
INSTANTIATE_TEST_SUITE_P(EveryKernel, CascadeKernel, testing::ValuesIn(metertest::kMeterKernels),
                         [](const auto& info) { return metertest::KernelName(info.param); });

TEST_P(CascadeKernel, FilterCascadePairIsTheSectionsSampleBySample) {
  ZV_USE_METER_KERNEL(GetParam());
  for (bool inPlace : {false, true}) {
    Biquad sections[4], plain[4];
    sections[0].DesignHighPass(300.0, 48000.0);
    sections[1].DesignHighPass(300.0, 48000.0);
    sections[2].DesignLowPass(3400.0, 48000.0);
    sections[3].DesignLowPass(3400.0, 48000.0);
    for (int k = 0; k < 4; ++k) plain[k] = sections[k];
    // The sections are not reset between lengths, so each block starts from the state the previous
    // one left, and a state error in a short block would carry into the next.
    for (int n : {1, 7, 8, 9, 256, 257, 263, 1000}) {
      std::vector<double> l = Ramp(n, 0.25), r = Ramp(n, -3.0), outL(l.size()), outR(r.size());
      for (double& x : r) x = x * x * 1e-3;
      const std::vector<double> inL = l, inR = r;
      if (inPlace)
        FilterCascadePair(sections[0], sections[1], sections[2], sections[3], l.data(), r.data(), l.data(), r.data(),
                          n);
      else
        FilterCascadePair(sections[0], sections[1], sections[2], sections[3], l.data(), r.data(), outL.data(),
                          outR.data(), n);
      const std::vector<double>& gotL = inPlace ? l : outL;
      const std::vector<double>& gotR = inPlace ? r : outR;
      for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        // The left channel goes through section 0 and then 2, the right through 1 and then 3.
        // FilterSample moves its section's state on, so it must run exactly once per sample and in
        // order; ASSERT_EQ evaluates its arguments once.
        ASSERT_EQ(gotL[k], plain[2].FilterSample(plain[0].FilterSample(inL[k]))) << n << " " << i;
        ASSERT_EQ(gotR[k], plain[3].FilterSample(plain[1].FilterSample(inR[k]))) << n << " " << i;
      }
      for (int k = 0; k < 4; ++k) ASSERT_EQ(std::memcmp(&sections[k], &plain[k], sizeof(Biquad)), 0) << "section " << k;
    }
  }
}

// Two independent cascade pairs at once: the same bits as each on its own, one of them in place.
TEST_P(CascadeKernel, FilterCascadePairsAreEachPairOnItsOwn) {
  ZV_USE_METER_KERNEL(GetParam());
  Biquad a[4], b[4], plainA[4], plainB[4];
  for (int k = 0; k < 2; ++k) {
    // In each set, 0 and 1 are the high passes and 2 and 3 the low passes, left before right. The
    // sets differ in cutoffs and sample rate, so mixing up their coefficients changes the output.
    a[k].DesignHighPass(300.0, 48000.0);
    a[k + 2].DesignLowPass(3400.0, 48000.0);
    b[k].DesignHighPass(80.0, 44100.0);
    b[k + 2].DesignLowPass(12000.0, 44100.0);
  }
  for (int k = 0; k < 4; ++k) plainA[k] = a[k], plainB[k] = b[k];
  Biquad* const sa[4] = {&a[0], &a[1], &a[2], &a[3]};
  Biquad* const sb[4] = {&b[0], &b[1], &b[2], &b[3]};
  for (int n : {3, 8, 256, 600}) {
    std::vector<double> l = Ramp(n, 0.25), r = Ramp(n, -3.0), keyL = Ramp(n, 1.5), keyR = Ramp(n, -0.5);
    for (double& x : keyR) x = x * x * 1e-2;
    std::vector<double> outL(l.size()), outR(r.size()), wantL = l, wantR = r, wantKeyL = keyL, wantKeyR = keyR;
    // The plain version supplies the expected bits and must run before FilterCascadePairs, which
    // writes the key pair over its own input.
    FilterCascadePairPlain(plainA[0], plainA[1], plainA[2], plainA[3], l.data(), r.data(), wantL.data(), wantR.data(),
                           n);
    FilterCascadePairPlain(plainB[0], plainB[1], plainB[2], plainB[3], keyL.data(), keyR.data(), wantKeyL.data(),
                           wantKeyR.data(), n);
    FilterCascadePairs(sa, l.data(), r.data(), outL.data(), outR.data(), &sb, keyL.data(), keyR.data(), keyL.data(),
                       keyR.data(), n);
    ASSERT_EQ(outL, wantL) << n;
    ASSERT_EQ(outR, wantR) << n;
    ASSERT_EQ(keyL, wantKeyL) << n;
    ASSERT_EQ(keyR, wantKeyR) << n;
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(std::memcmp(&a[k], &plainA[k], sizeof(Biquad)), 0) << "a " << k;
      ASSERT_EQ(std::memcmp(&b[k], &plainB[k], sizeof(Biquad)), 0) << "b " << k;
    }
  }
}

namespace {

// Values that every lane must treat as the scalar code does: signed zeros, the largest and
// smallest doubles, infinities, NaNs of either sign.
std::vector<double> Awkward(int n, int shift) {
  const double special[] = {0.0,
                            -0.0,
                            1.0,
                            -2.5,
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN(),
                            1e-300,
                            0.3,
                            7e5};
  constexpr int kSpecial = static_cast<int>(std::size(special));
  std::vector<double> v(static_cast<size_t>(n));
  // 5 has no factor in common with the 14 entries, so any 14 samples in a row take each entry
  // once. With shift 0 the first three take entries 0, 5 and 10.
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = special[(i * 5 + shift) % kSpecial] * (1.0 + i * 1e-3);
  return v;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  // Bits and not ==, because == calls 0.0 and -0.0 equal and a NaN unequal to itself. The empty
  // case is settled first, as data() may then be null, which memcmp does not accept even for zero
  // bytes.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
}

const int kLengths[] = {0, 1, 3, 4, 5, 8, 13, 512};

}  // namespace

TEST_P(CascadeKernel, AudiblePairKeepsFiniteSamplesAndSilencesTheRest) {
  ZV_USE_METER_KERNEL(GetParam());
  for (int n : kLengths) {
    // The shifts keep the channels apart: at sample 2, a holds a NaN and b a finite value near
    // 7e5, so silencing one must not silence the other.
    const std::vector<double> a = Awkward(n, 0), b = Awkward(n, 3);
    std::vector<double> wantA(a.size()), wantB(b.size());
    // An infinity or a NaN less itself is NaN, which is unequal to zero. -0.0 counts as finite and
    // keeps its sign.
    for (size_t i = 0; i < a.size(); ++i) {
      // Finite: x - x is zero; +0.0 otherwise.
      wantA[i] = a[i] - a[i] == 0.0 ? a[i] : 0.0;
      wantB[i] = b[i] - b[i] == 0.0 ? b[i] : 0.0;
    }
    std::vector<double> outA(a.size(), 9.0), outB(b.size(), 9.0);
    AudiblePair(a.data(), b.data(), outA.data(), outB.data(), n);
    EXPECT_TRUE(SameBits(outA, wantA)) << n;
    EXPECT_TRUE(SameBits(outB, wantB)) << n;
  }
}

TEST_P(CascadeKernel, GateOpenBlockOpensAtTheBoundAndReportsTheUndecided) {
  ZV_USE_METER_KERNEL(GetParam());
  const double openAt = 1e-4, shutBelow = 5e-5;
  for (int n : kLengths)
    for (int shift = 0; shift < 14; ++shift) {
      // Each shift puts another entry first, and at n = 1 that entry alone settles the answer: 1.0
      // becomes 1e-4 and opens at the bound itself, 0.3 becomes 3e-5 and is plainly shut, a NaN
      // stays shut and undecided.
      std::vector<double> ms = Awkward(n, shift);
      for (double& x : ms) x = x * 1e-4;  // around the bounds
      std::vector<double> want(ms.size()), open(ms.size(), 9.0);
      bool wantUndecided = false;
      for (size_t i = 0; i < ms.size(); ++i) {
        // Positive infinity would pass ms >= openAt, so it is ruled out here: it stays shut and
        // counts as undecided.
        const bool finite = ms[i] - ms[i] == 0.0;
        want[i] = finite && ms[i] >= openAt ? 1.0 : 0.0;
        // The negated comparison makes a NaN undecided, since NaN < shutBelow is false. One such
        // sample marks the whole block; an empty block reports false.
        wantUndecided = wantUndecided || (want[i] == 0.0 && !(ms[i] < shutBelow));
      }
      EXPECT_EQ(GateOpenBlock(ms.data(), openAt, shutBelow, open.data(), n), wantUndecided) << n << " " << shift;
      EXPECT_TRUE(SameBits(open, want)) << n << " " << shift;
    }
}

// Apart, in place, and with both outputs in one buffer (a single output channel: the right
// value stays).
TEST_P(CascadeKernel, GainPairsAreTheProductsSampleBySample) {
  ZV_USE_METER_KERNEL(GetParam());
  const double volume = 0.7;
  enum Layout { kApart, kInPlace, kOneBuffer };
  for (int n : kLengths)
    for (Layout layout : {kApart, kInPlace, kOneBuffer}) {
      const std::vector<double> a = Awkward(n, 1), b = Awkward(n, 6), factor = Awkward(n, 11);
      std::vector<double> wantL(a.size()), wantR(a.size()), wantScaledA(a.size()), wantScaledB(a.size());
      for (size_t i = 0; i < a.size(); ++i) {
        // The two functions round at different places: ApplyGainPair multiplies by the factor and
        // then by the volume, ScaleByGainPair first forms factor * volume. The last bits can
        // differ, so each has its own expected values.
        wantL[i] = (a[i] * factor[i]) * volume;
        wantR[i] = (b[i] * factor[i]) * volume;
        const double k = factor[i] * volume;
        wantScaledA[i] = a[i] * k;
        // When both operands are NaNs, their order can decide whose bits come out, so k stands
        // first here.
        wantScaledB[i] = k * b[i];
      }
      for (bool scale : {false, true}) {
        const auto run = scale ? ScaleByGainPair : ApplyGainPair;
        std::vector<double> l = a, r = b, outL(a.size(), 9.0), outR(b.size(), 9.0);
        double* const toL = layout == kInPlace ? l.data() : outL.data();
        double* const toR = layout == kInPlace ? r.data() : layout == kOneBuffer ? outL.data() : outR.data();
        run(l.data(), r.data(), factor.data(), volume, toL, toR, n);
        const std::vector<double>& gotL = layout == kInPlace ? l : outL;
        const std::vector<double>& gotR = layout == kInPlace ? r : layout == kOneBuffer ? outL : outR;
        if (layout != kOneBuffer) {
          EXPECT_TRUE(SameBits(gotL, scale ? wantScaledA : wantL)) << n << " " << layout;
        }
        EXPECT_TRUE(SameBits(gotR, scale ? wantScaledB : wantR)) << n << " " << layout << " " << scale;
      }
    }
}
