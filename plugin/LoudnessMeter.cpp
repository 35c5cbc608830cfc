#include "LoudnessMeter.h"

#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include "AvxLanes.h"
#define ZV_METER_AVX 1
#endif

namespace {

// Analogue prototypes of the two K-weighting stages, designed for the actual
// rate; at 48 kHz the designs reproduce the BS.1770 coefficient table.
struct Prototype {
  double f0, Q, Vh, Vb, Vl;
  double piF0;  // pi * f0, so K = tan(piF0 / fs)
};

constexpr Prototype kPreFilter{1681.974450955532, 0.70717523695542, 1.58486470113086, 1.25872093023256, 1.0,
                               5284.078578647624};
constexpr Prototype kRlbHighPass{38.13547087611304, 0.50032703732504, 1.00499489871469, 0.0, 0.0, 119.80611514558424};

void DesignStage(LoudnessMeter::Stage& s, const Prototype& p, double fs) {
  s.sampleRate = fs;
  s.f0 = p.f0;
  s.Q = p.Q;
  s.Vh = p.Vh;
  s.Vb = p.Vb;
  s.Vl = p.Vl;
  s.K = std::tan(p.piF0 / fs);
  const double K = s.K, Q = s.Q, Vh = s.Vh, Vb = s.Vb, Vl = s.Vl;
  s.K2 = K * K;
  const double K2 = s.K2;
  s.a0 = K2 + K / Q + 1.0;
  const double a0 = s.a0;
  s.a1 = 2.0 * (K2 - 1.0) / a0;
  s.a2 = (K2 - K / Q + 1.0) / a0;
  s.b0 = (Vl * K2 + Vb * K / Q + Vh) / a0;
  s.b1 = 2.0 * (Vl * K2 - Vh) / a0;
  s.b2 = (Vl * K2 - Vb * K / Q + Vh) / a0;
}

using Stage = LoudnessMeter::Stage;
constexpr double kC = LoudnessMeter::kAntiDenormal;

// Halving the power is exact as a product with 0.5, and a product with 1.0 is
// the identity, so one multiply serves every kind.
double PowerScale(const LoudnessMeter& m) { return m.HalvesPower() ? 0.5 : 1.0; }

void ProcessUnweighted(LoudnessMeter& m, const double* left, const double* right, int n, double* meanSquares) {
  const double scale = PowerScale(m), coef = m.coef;
  double ms = m.ms;
  for (int i = 0; i < n; ++i) {
    const double p = (left[i] * left[i] + right[i] * right[i]) * scale;
    ms = (ms - p) * coef + p;
    if (meanSquares) meanSquares[i] = ms;
  }
  m.ms = ms;
}

// Exact weighted path for any target: each stage's left and right run as the
// two lanes of one vector (the same IEEE operation per lane as the scalar
// code), with the state held in registers for the block.
typedef double V2 __attribute__((vector_size(16)));

struct StagePair {
  V2 b0, b1, b2, a1, a2;
  V2 x1, x2, y1, y2;

  StagePair(const Stage& l, const Stage& r)
      : b0{l.b0, r.b0},
        b1{l.b1, r.b1},
        b2{l.b2, r.b2},
        a1{l.a1, r.a1},
        a2{l.a2, r.a2},
        x1{l.x1, r.x1},
        x2{l.x2, r.x2},
        y1{l.y1, r.y1},
        y2{l.y2, r.y2} {}

  V2 Process(V2 in) {
    const V2 xin = in + kC;
    const V2 o = (b0 * xin + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / Stage::divisor + kC;
    x2 = x1;
    x1 = xin;
    y2 = y1;
    y1 = o;
    return o;
  }

  void Store(Stage& l, Stage& r) const {
    l.x1 = l.x = x1[0];
    r.x1 = r.x = x1[1];
    l.x2 = x2[0];
    r.x2 = x2[1];
    l.y1 = l.y = l.out = y1[0];
    r.y1 = r.y = r.out = y1[1];
    l.y2 = y2[0];
    r.y2 = y2[1];
  }
};

// A second meter fed the same samples with the same K-weighting and state: only its mean square
// runs on its own, on the first meter's powers.
struct Follower {
  LoudnessMeter* meter;
  double* meanSquares;  // may be null
};

template <bool kPair>
void ProcessWeightedExact(LoudnessMeter& m, const double* left, const double* right, int n, double* meanSquares,
                          Follower f) {
  using S = LoudnessMeter::StageIndex;
  const double scale = PowerScale(m), coef = m.coef;
  double ms = m.ms;
  StagePair pre(m.stages[S::kLeftPre], m.stages[S::kRightPre]);
  StagePair rlb(m.stages[S::kLeftRlb], m.stages[S::kRightRlb]);
  const double coef2 = kPair ? f.meter->coef : 0.0;
  double ms2 = kPair ? f.meter->ms : 0.0;
  for (int i = 0; i < n; ++i) {
    const V2 w = rlb.Process(pre.Process(V2{left[i], right[i]}));
    const V2 sq = w * w;
    const double p = (sq[0] + sq[1]) * scale;
    ms = (ms - p) * coef + p;
    if (meanSquares) meanSquares[i] = ms;
    if (kPair) {
      ms2 = (ms2 - p) * coef2 + p;
      if (f.meanSquares) f.meanSquares[i] = ms2;
    }
  }
  pre.Store(m.stages[S::kLeftPre], m.stages[S::kRightPre]);
  rlb.Store(m.stages[S::kLeftRlb], m.stages[S::kRightRlb]);
  m.ms = ms;
  if (kPair) {
    f.meter->stages = m.stages;
    f.meter->ms = ms2;
  }
}

#ifdef ZV_METER_AVX

// Fast weighted path (AVX). The recursion of each stage is a chain of dependent
// operations that no reordering may shorten without changing the result, so
// speed comes from two bit-identical changes:
//  - All four stages share one 4-lane vector {pre L, pre R, RLB L, RLB R}; the
//    RLB lanes run kLag samples behind the pre-filter lanes so that their input
//    (the pre-filter output) was computed several iterations earlier and the
//    hand-over stays off the recursion's critical path.
//  - The final "+ 1e-25" of every stage is left out. Where |y| > 2^-30 that addition cannot
//    change y: above 2^-30 the doubles are at least 2^-82 apart, so 1e-25 < 2^-83 (= 1.034e-25)
//    is less than half the distance to either neighbour of y, and y + 1e-25 rounds back to y.
//    At |y| = 2^-30 exactly the neighbour toward zero is only 2^-83 away (the spacing halves
//    below a power of two), and for |y| in [2^-31, 2^-30) 1e-25 is more than half the spacing
//    (2^-83), so the addition moves y: the bound is strict and cannot go lower. The check is on
//    y^2 > 2^-60, which holds exactly when |y| > 2^-30: the square of the largest double below
//    2^-30 rounds to 2^-60 - 2^-112, and that of the smallest above it to more than 2^-60. NaN
//    fails the comparison. Every stage output of the chunk is checked; from the first sample
//    where one fails (near silence, a zero crossing, non-finite values), the chunk is redone by
//    the exact path from the state the outputs before it leave.
using zv2::avxlanes::Lanes;
constexpr int kLag = 4;
constexpr int kChunk = 512;
constexpr double kSpeculationFloor = 0x1p-30;

bool CpuHasAvx() {
#ifdef __AVX__
  return true;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
#endif
}

// Decided once at load time, so the audio thread never waits on an initialiser.
const bool kCpuHasAvx = CpuHasAvx();

// The outputs of a failed chunk are exact up to the first that fails the bound:
// pre-filter outputs from sample kLag on (those before came from the exact
// path), RLB outputs for samples 0 .. n - kLag - 1. From the first sample s at
// which either fails, the stages' state after sample s - 1 is rebuilt from the
// outputs and inputs before it, as the exact path would have left it.
int RestartPoint(LoudnessMeter& m, LoudnessMeter* follower, const double* followerMeanSquares, const double* left,
                 const double* right, int n, const double* pre, const double* rlb, const double* meanSquares) {
  const double floorSquare = kSpeculationFloor * kSpeculationFloor;
  const auto fails = [floorSquare](double y) { return !(y * y > floorSquare); };
  int s = n - kLag;
  for (int k = 0; k < s; ++k)
    if (fails(rlb[2 * k]) || fails(rlb[2 * k + 1])) {
      s = k;
      break;
    }
  for (int j = kLag; j < s; ++j)
    if (fails(pre[2 * j]) || fails(pre[2 * j + 1])) {
      s = j;
      break;
    }
  if (s < 2) return 0;
  using S = LoudnessMeter::StageIndex;
  const auto rebuild = [](Stage& st, double in1, double in2, double out1, double out2) {
    st.x1 = st.x = in1 + kC;
    st.x2 = in2 + kC;
    st.y1 = st.y = st.out = out1;
    st.y2 = out2;
  };
  rebuild(m.stages[S::kLeftPre], left[s - 1], left[s - 2], pre[2 * (s - 1)], pre[2 * (s - 2)]);
  rebuild(m.stages[S::kRightPre], right[s - 1], right[s - 2], pre[2 * (s - 1) + 1], pre[2 * (s - 2) + 1]);
  rebuild(m.stages[S::kLeftRlb], pre[2 * (s - 1)], pre[2 * (s - 2)], rlb[2 * (s - 1)], rlb[2 * (s - 2)]);
  rebuild(m.stages[S::kRightRlb], pre[2 * (s - 1) + 1], pre[2 * (s - 2) + 1], rlb[2 * (s - 1) + 1],
          rlb[2 * (s - 2) + 1]);
  m.ms = meanSquares[s - 1];
  if (follower) follower->ms = followerMeanSquares[s - 1];
  return s;
}

// One chunk, 2 * kLag <= n <= kChunk. Returns n when every output passed the
// bound. Otherwise returns the sample from which the exact path must go on:
// a sample s >= 2, with the meter left in its state after sample s - 1 and
// meanSquares right up to it; or 0, with the meter and meanSquares possibly
// overwritten, for the caller to restore and redo the whole chunk.
// Halving and storing are template arguments to keep the loop free of them.
template <bool kHalve, bool kStore, bool kPair>
__attribute__((target("avx"))) int ProcessChunkAvx(LoudnessMeter& m, const double* left, const double* right, int n,
                                                   double* meanSquares, Follower f) {
  using S = LoudnessMeter::StageIndex;
  Stage& pl = m.stages[S::kLeftPre];
  Stage& pr = m.stages[S::kRightPre];
  Stage& rl = m.stages[S::kLeftRlb];
  Stage& rr = m.stages[S::kRightRlb];
  const double coef = m.coef;
  double ms = m.ms;

  // Pre-filter outputs, interleaved left/right, awaiting their RLB stage; the
  // RLB outputs and the mean squares, for a restart part-way.
  alignas(16) double pre[2 * kChunk];
  alignas(16) double rlb[2 * kChunk];
  double localMeanSquares[kStore ? 1 : kChunk];
  double* const msOut = kStore ? meanSquares : localMeanSquares;
  double localFollowerMeanSquares[kPair ? kChunk : 1];
  double* const msOut2 = kPair && f.meanSquares ? f.meanSquares : localFollowerMeanSquares;
  const double coef2 = kPair ? f.meter->coef : 0.0;
  double ms2 = kPair ? f.meter->ms : 0.0;
  for (int j = 0; j < kLag; ++j) {
    pre[2 * j] = pl.Process(left[j]);
    pre[2 * j + 1] = pr.Process(right[j]);
  }

  const __m256d c = _mm256_set1_pd(kC);
  const __m256d b0 = Lanes(pl.b0, pr.b0, rl.b0, rr.b0);
  const __m256d b1 = Lanes(pl.b1, pr.b1, rl.b1, rr.b1);
  const __m256d b2 = Lanes(pl.b2, pr.b2, rl.b2, rr.b2);
  const __m256d a1 = Lanes(pl.a1, pr.a1, rl.a1, rr.a1);
  const __m256d a2 = Lanes(pl.a2, pr.a2, rl.a2, rr.a2);
  __m256d x1 = Lanes(pl.x1, pr.x1, rl.x1, rr.x1);
  __m256d x2 = Lanes(pl.x2, pr.x2, rl.x2, rr.x2);
  __m256d y1 = Lanes(pl.y1, pr.y1, rl.y1, rr.y1);
  __m256d y2 = Lanes(pl.y2, pr.y2, rl.y2, rr.y2);
  // Smallest y^2 per lane. A NaN, once in a lane's recursion, stays there to
  // the end of the chunk, so the last minimum still sees it.
  __m256d minSquare = _mm256_set1_pd(1.0);

  for (int j = kLag; j < n; ++j) {
    const __m128d in = _mm_unpacklo_pd(_mm_load_sd(left + j), _mm_load_sd(right + j));
    const __m128d lagged = _mm_load_pd(pre + 2 * (j - kLag));
    const __m256d x = _mm256_add_pd(_mm256_insertf128_pd(_mm256_castpd128_pd256(in), lagged, 1), c);
    __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), _mm256_mul_pd(b1, x1));
    y = _mm256_add_pd(y, _mm256_mul_pd(b2, x2));
    y = _mm256_sub_pd(y, _mm256_mul_pd(a1, y1));
    y = _mm256_sub_pd(y, _mm256_mul_pd(a2, y2));
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    _mm_store_pd(pre + 2 * j, _mm256_castpd256_pd128(y));
    _mm_store_pd(rlb + 2 * (j - kLag), _mm256_extractf128_pd(y, 1));

    const __m256d squares = _mm256_mul_pd(y, y);
    minSquare = _mm256_min_pd(minSquare, squares);
    const __m128d sq = _mm256_extractf128_pd(squares, 1);  // the RLB lanes
    double p = _mm_cvtsd_f64(_mm_add_sd(sq, _mm_unpackhi_pd(sq, sq)));
    if (kHalve) p = p / 2.0;
    ms = (ms - p) * coef + p;
    msOut[j - kLag] = ms;
    if (kPair) {
      ms2 = (ms2 - p) * coef2 + p;
      msOut2[j - kLag] = ms2;
    }
  }
  const __m256d floorSquare = _mm256_set1_pd(kSpeculationFloor * kSpeculationFloor);
  if (_mm256_movemask_pd(_mm256_cmp_pd(minSquare, floorSquare, _CMP_GT_OQ)) != 0xF)
    return RestartPoint(m, kPair ? f.meter : nullptr, kPair ? msOut2 : nullptr, left, right, n, pre, rlb, msOut);

  Stage* const lanes[4] = {&pl, &pr, &rl, &rr};
  zv2::avxlanes::StoreStates(lanes, x1, x2, y1, y2);

  // The last kLag samples still owe their RLB stage.
  for (int k = n - kLag; k < n; ++k) {
    const double wl = rl.Process(pre[2 * k]);
    const double wr = rr.Process(pre[2 * k + 1]);
    double p = wl * wl + wr * wr;
    if (kHalve) p = p / 2.0;
    ms = (ms - p) * coef + p;
    if (kStore) meanSquares[k] = ms;
    if (kPair) {
      ms2 = (ms2 - p) * coef2 + p;
      if (f.meanSquares) f.meanSquares[k] = ms2;
    }
  }
  m.ms = ms;
  if (kPair) {
    f.meter->stages = m.stages;
    f.meter->ms = ms2;
  }
  return n;
}

using ChunkKernel = int (*)(LoudnessMeter&, const double*, const double*, int, double*, Follower);

template <bool kPair>
ChunkKernel ChooseChunkKernel(bool halve, bool store) {
  return halve ? (store ? ProcessChunkAvx<true, true, kPair> : ProcessChunkAvx<true, false, kPair>)
               : (store ? ProcessChunkAvx<false, true, kPair> : ProcessChunkAvx<false, false, kPair>);
}

template <bool kPair>
void ProcessWeightedFast(LoudnessMeter& m, const double* left, const double* right, int n, double* meanSquares,
                         Follower f) {
  const ChunkKernel kernel = ChooseChunkKernel<kPair>(m.HalvesPower(), meanSquares != nullptr);
  const auto at = [](double* p, int offset) { return p ? p + offset : nullptr; };
  bool speculate = true;
  for (int start = 0; start < n; start += kChunk) {
    const int count = n - start < kChunk ? n - start : kChunk;
    const Follower chunkFollower{f.meter, at(f.meanSquares, start)};
    if (speculate && count >= 2 * kLag) {
      const LoudnessMeter saved = m;
      LoudnessMeter savedFollower;
      if (kPair) savedFollower = *f.meter;
      const int from = kernel(m, left + start, right + start, count, at(meanSquares, start), chunkFollower);
      if (from == count) continue;
      if (from == 0) {
        m = saved;
        if (kPair) *f.meter = savedFollower;
      }
      const int rest = start + from;
      ProcessWeightedExact<kPair>(m, left + rest, right + rest, count - from, at(meanSquares, rest),
                                  Follower{f.meter, at(f.meanSquares, rest)});
    } else {
      ProcessWeightedExact<kPair>(m, left + start, right + start, count, at(meanSquares, start), chunkFollower);
    }
    // Near silence every chunk would fail; try again once the signal is back.
    speculate = true;
    for (const Stage& s : m.stages) speculate = speculate && std::fabs(s.y) >= kSpeculationFloor;
  }
}

#endif  // ZV_METER_AVX

#ifdef ZV_METER_AVX
std::atomic<LoudnessMeter::Kernel> gKernel{kCpuHasAvx ? LoudnessMeter::Kernel::Vector : LoudnessMeter::Kernel::Plain};
#else
std::atomic<LoudnessMeter::Kernel> gKernel{LoudnessMeter::Kernel::Plain};
#endif

// SameState compares the object's bytes, so every byte must belong to a field: a field added
// without updating this count fails here instead of silently escaping the comparison.
constexpr size_t kStageDoubles = 21;
static_assert(sizeof(LoudnessMeter::Stage) == kStageDoubles * sizeof(double));
static_assert(sizeof(LoudnessMeter) == (3 + 4 * kStageDoubles) * sizeof(double) + 2 * sizeof(int));

}  // namespace

bool LoudnessMeter::KernelAvailable(Kernel k) {
#ifdef ZV_METER_AVX
  return k == Kernel::Plain || kCpuHasAvx;
#else
  return k == Kernel::Plain;
#endif
}

bool LoudnessMeter::SetKernel(Kernel k) {
  if (!KernelAvailable(k)) return false;
  gKernel.store(k, std::memory_order_relaxed);
  return true;
}

LoudnessMeter::Kernel LoudnessMeter::ActiveKernel() { return gKernel.load(std::memory_order_relaxed); }

bool LoudnessMeter::SameState(const LoudnessMeter& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }

void LoudnessMeter::Configure(double seconds, double sampleRate, int meterKind) {
  kind = meterKind;
  calibration = Weighted() ? kCalibrationBs1770 : 1.0;

  static constexpr double kMomentarySeconds = 0.4, kShortTermSeconds = 3.0;
  const double T = kind == kMomentary ? kMomentarySeconds : kind == kShortTerm ? kShortTermSeconds : seconds;
  const double samples = T * sampleRate;
  // 10^(-1 / samples): the mean square falls to a tenth in T seconds of silence.
  coef = samples > 0.0 ? std::pow(10.0, -1.0 / samples) : 0.0;

  DesignStage(stages[kLeftPre], kPreFilter, sampleRate);
  DesignStage(stages[kLeftRlb], kRlbHighPass, sampleRate);
  DesignStage(stages[kRightPre], kPreFilter, sampleRate);
  DesignStage(stages[kRightRlb], kRlbHighPass, sampleRate);
  Clear();
}

void LoudnessMeter::Clear() {
  for (Stage& s : stages) {
    s.x1 = s.x2 = s.x = 0.0;
    s.y1 = s.y2 = s.y = 0.0;
  }
  ms = 0.0;
}

void LoudnessMeter::ProcessBlock(const double* left, const double* right, int n, double* meanSquares) {
  if (n <= 0) return;
  if (!Weighted()) {
    ProcessUnweighted(*this, left, right, n, meanSquares);
    return;
  }
#ifdef ZV_METER_AVX
  if (gKernel.load(std::memory_order_relaxed) == Kernel::Vector) {
    ProcessWeightedFast<false>(*this, left, right, n, meanSquares, Follower{nullptr, nullptr});
    return;
  }
#endif
  ProcessWeightedExact<false>(*this, left, right, n, meanSquares, Follower{nullptr, nullptr});
}

bool LoudnessMeter::SharesWeighting(const LoudnessMeter& other) const {
  return Weighted() && other.Weighted() && HalvesPower() == other.HalvesPower() &&
         std::memcmp(&stages, &other.stages, sizeof stages) == 0;
}

void LoudnessMeter::ProcessBlockPair(LoudnessMeter& a, LoudnessMeter& b, const double* left, const double* right, int n,
                                     double* meanSquaresA, double* meanSquaresB) {
  if (n <= 0) return;
  if (&a == &b || !a.SharesWeighting(b)) {
    a.ProcessBlock(left, right, n, meanSquaresA);
    b.ProcessBlock(left, right, n, meanSquaresB);
    return;
  }
  const Follower f{&b, meanSquaresB};
#ifdef ZV_METER_AVX
  if (gKernel.load(std::memory_order_relaxed) == Kernel::Vector) {
    ProcessWeightedFast<true>(a, left, right, n, meanSquaresA, f);
    return;
  }
#endif
  ProcessWeightedExact<true>(a, left, right, n, meanSquaresA, f);
}
