// The rider's block processor against a plain model of it that runs every sample through the whole
// chain in turn. The engine works in chunks, stage by stage, and takes shortcuts (copied meters, a
// precomputed gate threshold); none of that may change a single bit of what the host receives, nor
// of what the scope shows (output level, detector level, current gain, riding flag). Every case runs
// under each of the meters' kernels. The model has its own filter sections, meters, delay lines and
// dB conversions, written plainly from the formulas, so every scenario also guards the engine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "EngineHost.h"
#include "MeterKernels.h"

using namespace enginetest;

namespace {

// The parameters a case sets; the rest keep their defaults.
struct Settings {
  int mode = 0;
  int filter = 0;
  double lowCut = 300.0, highCut = 3400.0;
  double target = -18.0;
  double sensitivity = 400.0;  // whole milliseconds
  double preDelay = 0.0;
  double noiseLevel = -48.0;
  double rangeMin = -9.0, rangeMax = 9.0;
  double idleGain = 0.0;
  double volume = 0.0;
  int ab = 0;
  int automation = 0;
  int gainHold = 0;
  int noiseDetection = 0;
  double noiseTiming = 100.0;
  double currentGain = 0.0;
};

void Apply(EngineHost& host, const Settings& s) {
  host.Restore({{kInputmode, s.mode},
                {kFiltermode, s.filter},
                {kLowCut, s.lowCut},
                {kHighCut, s.highCut},
                {kTargetLevel, s.target},
                {kSensitivityMode, s.sensitivity},
                {kPreDelay, s.preDelay},
                {kNoiseLevel, s.noiseLevel},
                {kRangeMin, s.rangeMin},
                {kRangeMax, s.rangeMax},
                {kIdleGain, s.idleGain},
                {kVolume, s.volume},
                {kAB, s.ab},
                {kAutomation, s.automation},
                {kGainHold, s.gainHold},
                {kEnableNoiseDetection, s.noiseDetection},
                {kNoiseDetectionTiming, s.noiseTiming},
                {kCurrentGain, s.currentGain}});
}

// What the model met on the way, so that a case cannot pass without exercising what it is for.
enum Sighting : unsigned {
  kOpened = 1u << 0,      // the gate went from closed to open
  kClosed = 1u << 1,      // and from open to closed
  kAboveRange = 1u << 2,  // an open gate computed a gain above RangeMax
  kBelowRange = 1u << 3,  // and one below RangeMin
  kHeld = 1u << 4,        // a closed gate applied a held gain other than IdleGain
  kNonFinite = 1u << 5,   // the gate meter's mean square was not finite (huge input)
  kRestarted = 1u << 6,   // a pre-delay change restarted the shown lines from a gain other than 0 dB
};

using Samples = std::vector<double>;

// ---------------------------------------------------------------- the model's own DSP

// Plain implementations written from the published formulas, sharing no code with the engine's
// filter, meter, delay line or dB helpers, so a fault in any of those shows here as a mismatch.
namespace model {

constexpr double kFloorDb = -144.0;

// A gain in dB as a factor; at or below the floor, or NaN, 0.
double Factor(double db) { return db > kFloorDb ? std::exp(db * 0.11512925464970228) : 0.0; }

// The level of an amplitude of either sign; at or below -144 dB (6.309e-8), or NaN, the floor.
double Level(double amplitude) {
  const double a = std::fabs(amplitude);
  return a > 6.309e-8 ? std::log(a) * 8.685889638065037 : kFloorDb;
}

// Second-order Butterworth section. A cutoff is kept within [0, 0.4999 fs] (the design is unstable
// beyond Nyquist) and an unusable rate leaves the identity coefficients.
struct Section {
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  void Design(bool highPass, double f, double fs) {
    if (fs > 0.0 && f > 0.4999 * fs) f = 0.4999 * fs;
    if (f < 0.0) f = 0.0;
    const double w = 6.283185307179586 * f / fs;
    const double cw = std::cos(w), sw = std::sin(w) / 1.4142135623730951;
    const double rb0 = highPass ? 0.5 * (1.0 + cw) : 0.5 * (1.0 - cw);
    const double rb1 = highPass ? -(1.0 + cw) : 1.0 - cw;
    const double ra0 = 1.0 + sw, ra1 = -2.0 * cw, ra2 = 1.0 - sw;
    b0 = b1 = b2 = a1 = a2 = 0.0;
    if (!(fs > 0.0) || ra0 == 0.0 || std::isnan(ra0)) return;
    b0 = rb0 / ra0, b1 = rb1 / ra0, b2 = rb0 / ra0, a1 = ra1 / ra0, a2 = ra2 / ra0;
  }
  void DesignHighPass(double f, double fs) { Design(true, f, fs); }
  void DesignLowPass(double f, double fs) { Design(false, f, fs); }

  double FilterSample(double x) {
    x = x + 1e-24;
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + 1e-24;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// Stereo K-weighted meter: the BS.1770 pre-filter and RLB high-pass per channel, designed for the
// actual rate from their analogue prototypes, and a one-pole mean square of l^2 + r^2. Kind 2 has
// T = 0.4 s, kind 4 the time it is given; both read 0.691 dB below 10 log10 of the mean square.
struct Meter {
  struct Stage {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // piF0 is pi times the prototype's centre frequency, so K = tan(pi f0 / fs).
    void Design(double piF0, double Q, double Vh, double Vb, double Vl, double fs) {
      const double K = std::tan(piF0 / fs), K2 = K * K;
      const double a0 = K2 + K / Q + 1.0;
      a1 = 2.0 * (K2 - 1.0) / a0;
      a2 = (K2 - K / Q + 1.0) / a0;
      b0 = (Vl * K2 + Vb * K / Q + Vh) / a0;
      b1 = 2.0 * (Vl * K2 - Vh) / a0;
      b2 = (Vl * K2 - Vb * K / Q + Vh) / a0;
    }
    double Run(double x) {
      x = x + 1e-25;
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + 1e-25;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };
  Stage stage[4];  // left pre-filter, left RLB, right pre-filter, right RLB
  double ms = 0.0, coef = 0.0;
  double calibration = 0.9235278572249818;

  void Configure(double seconds, double fs, int kind) {
    const double samples = (kind == 2 ? 0.4 : seconds) * fs;
    coef = samples > 0.0 ? std::pow(10.0, -1.0 / samples) : 0.0;
    for (int c : {0, 2}) {
      stage[c].Design(5284.078578647624, 0.70717523695542, 1.58486470113086, 1.25872093023256, 1.0, fs);
      stage[c + 1].Design(119.80611514558424, 0.50032703732504, 1.00499489871469, 0.0, 0.0, fs);
    }
    Clear();
  }
  void Clear() {
    for (Stage& s : stage) s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
    ms = 0.0;
  }
  void ProcessSample(double l, double r) {
    l = stage[1].Run(stage[0].Run(l));
    r = stage[3].Run(stage[2].Run(r));
    const double p = l * l + r * r;
    ms = (ms - p) * coef + p;
  }
  double LevelDb() const { return Level(std::sqrt(ms) * calibration); }
};

// Sample delay with a restart: after a restart (and after a change of length, which restarts from
// silence) it answers the restart value until it has been pushed `length` times.
struct Delay {
  std::vector<double> slots;
  int length = 0, position = 0, unfilled = 0;
  double restartValue = 0.0;

  void SetLength(int n) {
    n = std::clamp(n, 0, static_cast<int>(slots.size()));
    if (n == length) return;
    length = n;
    Restart(0.0);
  }
  void Restart(double value) {
    position = 0;
    unfilled = length;
    restartValue = value;
  }
  double Push(double x) {
    if (length == 0) return x;
    const double old = unfilled > 0 ? restartValue : slots[static_cast<size_t>(position)];
    if (unfilled > 0) --unfilled;
    slots[static_cast<size_t>(position)] = x;
    position = position + 1 < length ? position + 1 : 0;
    return old;
  }
};

}  // namespace model

// The rider sample by sample, on its own filters, meters and delay lines.
class ModelRider {
public:
  ModelRider(double rate, const Settings& s, int nIn, int nOut) : mS(s), mRate(rate), mNIn(nIn), mNOut(nOut) {
    for (int k : {0, 1, 4, 5, 8, 9}) mF[k].DesignHighPass(s.lowCut, rate);
    for (int k : {2, 3, 6, 7, 10, 11}) mF[k].DesignLowPass(s.highCut, rate);
    ConfigureMeters();
    const int capacity = static_cast<int>(3000.0 / 1000.0 * rate);
    for (model::Delay& line : mD) line.slots.assign(static_cast<size_t>(capacity), 0.0);
    // Automation playback has set the gain from the CurrentGain parameter.
    currentGainDb = s.automation == 2 ? s.currentGain : 0.0;
    SetPreDelay(s.preDelay);
    Route();
  }

  // A parameter the host moves between blocks, with what its change resets.
  bool Set(int paramIdx, double v) {
    switch (paramIdx) {
      case kTargetLevel: mS.target = v; return true;
      case kNoiseLevel: mS.noiseLevel = v; return true;
      case kRangeMin: mS.rangeMin = v; return true;
      case kRangeMax: mS.rangeMax = v; return true;
      case kIdleGain: mS.idleGain = v; return true;
      case kVolume: mS.volume = v; return true;
      case kAB: mS.ab = static_cast<int>(v); return true;
      case kGainHold: mS.gainHold = static_cast<int>(v); return true;
      case kEnableNoiseDetection: mS.noiseDetection = static_cast<int>(v); return true;
      case kAutomation: mS.automation = static_cast<int>(v); return true;
      case kCurrentGain:
        if (mS.automation == 2) currentGainDb = v;
        return true;
      case kFiltermode:
        mS.filter = static_cast<int>(v);
        DetectorReset();
        return true;
      case kInputmode:
        mS.mode = static_cast<int>(v);
        Route();
        DetectorReset();
        return true;
      case kLowCut:
        mS.lowCut = v;
        for (int k : {0, 1, 4, 5, 8, 9}) mF[k].DesignHighPass(v, mRate);
        return true;
      case kHighCut:
        mS.highCut = v;
        for (int k : {2, 3, 6, 7, 10, 11}) mF[k].DesignLowPass(v, mRate);
        return true;
      case kSensitivityMode:
        // Whole milliseconds; the same whole value changes nothing.
        if (static_cast<int>(v) == mS.sensitivity) return true;
        mS.sensitivity = static_cast<int>(v);
        ConfigureMeters();
        DetectorReset();
        return true;
      case kPreDelay:
        if (v == mS.preDelay) return true;
        SetPreDelay(v);
        DetectorReset();
        return true;
      case kNoiseDetectionTiming:
        mS.noiseTiming = v;
        mNoise.Configure(v / 1000.0, mRate, 4);
        return true;
      default: return false;
    }
  }

  // Frames [from, from + n) of the input slots into the outputs; a single output takes the right
  // sample over the left one.
  void Render(const std::vector<Samples>& slots, std::vector<Samples>& out, int from, int n) {
    for (size_t i = static_cast<size_t>(from); i < static_cast<size_t>(from + n); ++i) {
      const double slot[4] = {slots[0][i], slots[1][i], slots[2][i], 0.0};
      double left, right;
      Sample(slot, left, right);
      out[0][i] = left;
      out[mNOut == 1 ? 0 : 1][i] = right;
    }
  }

  unsigned Sightings() const { return mSightings; }

  // The values left for the scope and the automation, all aligned with the delayed audio. Only the
  // current gain is visible outside the engine, through the automation writer.
  double currentGainDb = 0.0;
  double outputLevelDb = -144.0;
  double detectorLevelDb = -140.0;
  int riding = 0;

private:
  struct Slots {
    int mainRight, keyLeft, keyRight;
  };

  static double Audible(double x) { return std::isfinite(x) ? x : 0.0; }

  // Slots of main right, key left and key right, for the mode and the connected counts.
  void Route() {
    const int nIn = mNIn, nOut = mNOut;
    if (mS.mode == 0)
      mSlot = nIn >= 2 && nIn <= 4 && nOut == 2 ? Slots{1, 0, 1} : Slots{0, 0, 0};
    else if (nIn == 1 && nOut == 1)
      mSlot = {0, 0, 0};
    else if (nIn == 2 && nOut == 1)
      mSlot = {0, 1, 1};
    else if (nIn == 3 && nOut == 2)
      mSlot = {1, 2, 2};
    else if (nIn == 4 && nOut == 2)
      mSlot = {1, 2, 3};
    else
      mSlot = {1, 0, 1};
  }

  // Momentary meters (kind 2, which ignores the time), the smoothing, and the noise meter on its
  // own time (kind 4).
  void ConfigureMeters() {
    for (model::Meter* m : {&mMain, &mSide, &mOutput, &mDetector}) m->Configure(mS.sensitivity / 1000.0, mRate, 2);
    mSmoothingCoef = std::pow(10.0, -1.0 / (mS.sensitivity / 1000.0 * mRate));
    mSmoothedGainDb = 0.0;
    mNoise.Configure(mS.noiseTiming / 1000.0, mRate, 4);
  }

  void DetectorReset() {
    for (model::Meter* m : {&mMain, &mSide, &mOutput, &mDetector}) m->Clear();
    mSmoothedGainDb = 0.0;
  }

  // A new length restarts the audio and detector lines from silence and the lines behind the shown
  // gain and riding flag from where those stand.
  void SetPreDelay(double ms) {
    mS.preDelay = ms;
    const int n = static_cast<int>(ms * 0.001 * mRate);
    if (n == mD[0].length) return;
    for (model::Delay& line : mD) line.SetLength(n);
    mD[4].Restart(Factor(currentGainDb));
    mD[5].Restart(riding);
    if (n > 0 && currentGainDb != 0.0) mSightings |= kRestarted;
  }
  static double Factor(double db) { return model::Factor(db); }

  // The meter's level rounded to 0.1 dB, halves upward; a mean square that is not finite reads as
  // silence.
  double GateLevel(const model::Meter& m) {
    if (!std::isfinite(m.ms)) {
      mSightings |= kNonFinite;
      return -144.0;
    }
    const double v = std::fabs(std::sqrt(m.ms) * m.calibration);
    return v > 6.309e-8 ? std::floor(std::log(v) * 8.685889638065037 * 10.0 + 0.5) / 10.0 : std::floor(-1439.5) / 10.0;
  }

  void Sample(const double* slot, double& left, double& right) {
    const int mode = mS.mode;
    double g = Audible(slot[0]), h = Audible(slot[mSlot.mainRight]);
    double l = Audible(slot[mSlot.keyLeft]), m = Audible(slot[mSlot.keyRight]);
    riding = 0;

    double t = g, u = h;
    if (mS.filter == 1) {
      t = mF[2].FilterSample(mF[0].FilterSample(g));
      u = mF[3].FilterSample(mF[1].FilterSample(h));
      l = mF[6].FilterSample(mF[4].FilterSample(l));
      m = mF[7].FilterSample(mF[5].FilterSample(m));
    }

    if (mode == 0) {
      mSide.ProcessSample(t, u);
      mMain.ProcessSample(t, u);
      mNoise.ProcessSample(t, u);
    } else if (mode == 1) {
      mMain.ProcessSample(t, u);
      mSide.ProcessSample(l, m);
      mNoise.ProcessSample(l, m);
    } else {
      mMain.ProcessSample(t, u);
      mNoise.ProcessSample(t, u);
      mSide.ProcessSample(l, m);
    }

    const model::Meter& gate = mS.noiseDetection != 0 ? mNoise : mode == 1 ? mSide : mMain;
    const bool closed = mS.noiseLevel > GateLevel(gate);
    double gain;
    if (closed) {
      gain = mS.gainHold == 1 ? mLastGainDb : mS.idleGain;
      if (mS.gainHold == 1 && gain != mS.idleGain) mSightings |= kHeld;
    } else {
      riding = 1;
      gain = mode == 2 ? mSide.LevelDb() - mMain.LevelDb() : mS.target - mMain.LevelDb();
      if (gain > mS.rangeMax) mSightings |= kAboveRange;
      if (gain < mS.rangeMin) mSightings |= kBelowRange;
      gain = std::min(std::max(gain, mS.rangeMin), mS.rangeMax);
      // A closed gate holds the gain as it was applied, inside the range.
      mLastGainDb = gain;
    }
    if (mSeenGate && closed != mWasClosed) mSightings |= closed ? kClosed : kOpened;
    mSeenGate = true;
    mWasClosed = closed;

    mSmoothedGainDb = (mSmoothedGainDb - gain) * mSmoothingCoef + gain;

    g = mD[0].Push(g);
    h = mD[1].Push(h);

    const double M = mS.ab != 0 ? 1.0 : mS.automation == 2 ? Factor(currentGainDb) : Factor(mSmoothedGainDb);
    const double O = Factor(mS.volume);
    left = (g * M) * O;
    right = (h * M) * O;

    double gm = g, hm = h;
    if (mS.filter == 1) {
      gm = mF[10].FilterSample(mF[8].FilterSample(g));
      hm = mF[11].FilterSample(mF[9].FilterSample(h));
    }
    mOutput.ProcessSample(gm * (M * O), (M * O) * hm);

    const double dl = mD[2].Push(mode == 0 ? t : l);
    const double dr = mD[3].Push(mode == 0 ? u : m);
    mDetector.ProcessSample(dl, dr);

    outputLevelDb = mOutput.LevelDb();
    detectorLevelDb = mDetector.LevelDb();

    if (mS.automation == 2) {
      riding = 0;
    } else {
      const double p = mD[4].Push(Factor(mSmoothedGainDb));
      currentGainDb = model::Level(p);
      riding = static_cast<int>(mD[5].Push(static_cast<double>(riding)));
    }
  }

  Settings mS;
  double mRate;
  int mNIn, mNOut;
  Slots mSlot{0, 0, 0};
  model::Section mF[12];
  model::Meter mMain, mSide, mNoise, mOutput, mDetector;
  model::Delay mD[6];
  double mSmoothingCoef = 0.0;
  double mSmoothedGainDb = 0.0;
  double mLastGainDb = 0.0;
  unsigned mSightings = 0;
  bool mSeenGate = false, mWasClosed = false;
};

// ---------------------------------------------------------------- material

struct Rng {
  std::uint64_t state;
  double Unit() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
};

// A two-second script, repeated: silence; a quiet phrase that opens the gate and asks for more
// gain than the range allows; silence long enough for the momentary meters (10 dB in 400 ms) to
// close it; a loud phrase that asks for less; silence; a fade; noise near -80 dBFS. The key is
// 14 dB louder in the first phrase and much quieter in the second, so that in mode SideChain2 the
// gain meets both ends too, and in mode SideChain1 the key's gate opens and closes. A phrase is a
// run of 20 to 120 ms stretches of tones, noise and fading tones, each up to 4 dB off its level.
Signal Program(std::uint64_t seed, int frames, double rate, bool key) {
  struct Step {
    double seconds, fromDb, toDb;
    int kind;  // 0 silence, 1 noise, 2 phrase
  };
  const double firstDb = key ? -30.0 : -44.0, secondDb = key ? -60.0 : -6.0;
  const Step script[] = {{0.1, 0, 0, 0},  {0.2, firstDb, firstDb, 2}, {0.55, 0, 0, 0},    {0.25, secondDb, secondDb, 2},
                         {0.45, 0, 0, 0}, {0.3, -55, -25, 2},         {0.15, -80, -80, 1}};
  Rng rng{seed};
  Signal s(static_cast<size_t>(frames));
  for (int pos = 0; pos < frames;) {
    for (const Step& step : script) {
      const int begin = pos, end = std::min(frames, pos + static_cast<int>(step.seconds * rate));
      const auto levelDb = [&](int i) { return step.fromDb + (step.toDb - step.fromDb) * (i - begin) / (end - begin); };
      const double noise = std::pow(10.0, step.fromDb / 20.0);
      for (; step.kind == 1 && pos < end; ++pos)
        s[static_cast<size_t>(pos)] = static_cast<float>(noise * rng.Uniform(-1.0, 1.0));
      while (step.kind == 2 && pos < end) {
        const int len = std::min(end - pos, static_cast<int>(rate * rng.Uniform(0.02, 0.12)) + 1);
        const int kind = static_cast<int>(rng.Uniform(0.0, 3.0));  // tone, noise, fading tone
        const double offsetDb = rng.Uniform(-4.0, 4.0);
        const double driftDb = kind == 2 ? rng.Uniform(-4.0, 4.0) - offsetDb : 0.0;
        const double freq = rng.Uniform(60.0, 6000.0);
        for (int i = 0; i < len; ++i, ++pos) {
          const double a = std::pow(10.0, (levelDb(pos) + offsetDb + driftDb * i / len) / 20.0);
          const double x = kind == 1 ? a * rng.Uniform(-1.0, 1.0) : a * std::sin(2.0 * kPi * freq * i / rate);
          s[static_cast<size_t>(pos)] = static_cast<float>(x);
        }
      }
      pos = end;
    }
  }
  return s;
}

// Scattered NaN and infinite samples and one run of NaNs.
void Spoil(Signal& s, std::uint64_t seed) {
  Rng rng{seed};
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (int k = 0; k < 12; ++k) s[static_cast<size_t>(rng.Uniform(0.0, static_cast<double>(s.size())))] = bad[k % 3];
  const size_t run = static_cast<size_t>(rng.Uniform(0.0, static_cast<double>(s.size()) - 64.0));
  std::fill(s.begin() + static_cast<std::ptrdiff_t>(run), s.begin() + static_cast<std::ptrdiff_t>(run + 50), bad[0]);
}

// Runs of huge but finite doubles, which only the double entry can receive: their squares
// overflow the meters' mean squares to infinity and, through it, to NaN.
void Swell(std::vector<double>& s, std::uint64_t seed) {
  Rng rng{seed};
  const double huge[] = {1e200, -3e250, std::numeric_limits<double>::max(), 1e160};
  for (int k = 0; k < 6; ++k) {
    const size_t at = static_cast<size_t>(rng.Uniform(0.0, static_cast<double>(s.size()) - 300.0));
    for (size_t i = at; i < at + 200; ++i) s[i] = huge[k % 4] * (i % 2 ? 1.0 : -1.0);
  }
}

// ---------------------------------------------------------------- cases

struct Change {
  int frame;  // applied at the first block boundary at or after it
  int param;
  double value;
};

struct Scenario {
  const char* name;
  double rate;
  Layout layout;
  int block;
  double seconds;
  Settings settings;
  unsigned exercises;  // Sightings the model must have met
  bool spoiled = false;
  std::vector<Change> changes = {};
  bool hugeDoubles = false;  // the double entry gets runs of huge finite samples
};

constexpr Layout k1in2out{1, 2, false};
constexpr Layout k3in1out{2, 1, true};
constexpr unsigned kToggles = kOpened | kClosed;
constexpr unsigned kBothEnds = kAboveRange | kBelowRange;

std::uint64_t SeedOf(const char* name) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ULL;
  return h;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Fails with the first differing sample of a channel.
template <typename T>
void ExpectSameBits(const std::vector<T>& engine, const std::vector<T>& model, const std::string& what) {
  ASSERT_EQ(engine.size(), model.size()) << what;
  for (size_t i = 0; i < engine.size(); ++i) {
    if (std::memcmp(&engine[i], &model[i], sizeof(T)) != 0) {
      ADD_FAILURE() << what << " differs first at frame " << i << ": engine " << engine[i] << ", model " << model[i];
      return;
    }
  }
}

// What the scope would show after a block, engine against model.
::testing::AssertionResult SameShown(const Zarvolint2::ShownValues& e, const ModelRider& m) {
  if (SameBits(e.outputLevelDb, m.outputLevelDb) && SameBits(e.detectorLevelDb, m.detectorLevelDb) &&
      SameBits(e.currentGainDb, m.currentGainDb) && e.riding == m.riding)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "engine shows output " << e.outputLevelDb << ", detector "
                                       << e.detectorLevelDb << ", gain " << e.currentGainDb << ", riding " << e.riding
                                       << "; model " << m.outputLevelDb << ", " << m.detectorLevelDb << ", "
                                       << m.currentGainDb << ", " << m.riding;
}

void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

using ReferenceCase = std::tuple<Scenario, LoudnessMeter::Kernel>;

class EngineReference : public testing::TestWithParam<ReferenceCase> {};

// The engine runs twice: through the adapter's float render, as a host sees it, and through its
// block entry on doubles, where a difference far below a float's resolution shows too. Each has
// its model, fed what that entry is fed.
TEST_P(EngineReference, EveryOutputSampleMatchesThePerSampleModel) {
  const Scenario& c = std::get<0>(GetParam());
  ZV_USE_METER_KERNEL(std::get<1>(GetParam()));
  EngineHost host(c.rate, c.layout, c.block), doubles(c.rate, c.layout, c.block);
  Apply(host, c.settings);
  Apply(doubles, c.settings);
  const int frames = static_cast<int>(c.seconds * c.rate);
  const size_t size = static_cast<size_t>(frames);
  Channels in;
  for (int ch = 0; ch < host.Inputs(); ++ch) {
    const std::uint64_t seed = SeedOf(c.name) + 7919ULL * static_cast<std::uint64_t>(ch);
    in.push_back(Program(seed, frames, c.rate, ch >= c.layout.hostInputs));
    if (c.spoiled) Spoil(in.back(), ~seed);
  }
  // The three input slots as floats reach the engine, and as doubles; a disconnected one reads silence.
  std::vector<Samples> slots(3, Samples(size, 0.0));
  for (size_t ch = 0; ch < in.size(); ++ch) std::copy(in[ch].begin(), in[ch].end(), slots[ch].begin());
  std::vector<Samples> doubleSlots = slots;
  if (c.hugeDoubles)
    for (size_t ch = 0; ch < in.size(); ++ch) Swell(doubleSlots[ch], SeedOf(c.name) ^ (ch + 1));

  ModelRider model(c.rate, c.settings, host.Inputs(), host.Outputs());
  ModelRider doubleModel(c.rate, c.settings, host.Inputs(), host.Outputs());
  std::vector<Samples> modelOut(2, Samples(size)), doubleModelOut = modelOut, doubleOut = modelOut;
  Channels floatOut(static_cast<size_t>(host.Outputs()), Signal(size));

  // In write mode the automation writer hands the delayed gain to the CurrentGain parameter at
  // every automation tick; a value outside the parameter's range shows when no tick came.
  constexpr double kNoTick = 1000.0;
  IParam* currentGain = host.plug->GetParam(kCurrentGain);
  int gainChecks = 0, shownChecks = 0;
  bool everWriting = false;

  size_t next = 0;
  for (int pos = 0; pos < frames; pos += c.block) {
    for (; next < c.changes.size() && c.changes[next].frame <= pos; ++next) {
      const Change& change = c.changes[next];
      host.HostSets(change.param, change.value);
      doubles.HostSets(change.param, change.value);
      ASSERT_EQ(host.Value(change.param), doubles.Value(change.param));
      // A bound pushed past its partner comes back corrected; the model takes both as they stand.
      for (int p : {change.param, int{kLowCut}, int{kHighCut}, int{kRangeMin}, int{kRangeMax}}) {
        ASSERT_TRUE(model.Set(p, host.Value(p))) << "parameter " << p;
        doubleModel.Set(p, host.Value(p));
      }
    }
    const int n = std::min(c.block, frames - pos);
    const bool writing = host.Value(kAutomation) == 1.0;
    everWriting = everWriting || writing;

    Channels slice;
    for (const Signal& s : in) slice.emplace_back(s.begin() + pos, s.begin() + pos + n);
    const double heldGain = currentGain->Value();
    if (writing) currentGain->SetValue(kNoTick);
    const Channels out = host.Render(slice);
    for (size_t ch = 0; ch < out.size(); ++ch) std::copy(out[ch].begin(), out[ch].end(), floatOut[ch].begin() + pos);

    double* inPtrs[3] = {doubleSlots[0].data() + pos, doubleSlots[1].data() + pos, doubleSlots[2].data() + pos};
    double* outPtrs[2] = {doubleOut[0].data() + pos, doubleOut[1].data() + pos};
    doubles.plug->ProcessDoubles(inPtrs, outPtrs, n);

    model.Render(slots, modelOut, pos, n);
    doubleModel.Render(doubleSlots, doubleModelOut, pos, n);
    ASSERT_TRUE(SameShown(host.plug->Shown(), model)) << "after frame " << pos + n;
    ASSERT_TRUE(SameShown(doubles.plug->Shown(), doubleModel)) << "doubles, after frame " << pos + n;
    ++shownChecks;
    if (writing) {
      host.plug->HandleEditorTick();
      if (currentGain->Value() != kNoTick) {
        ++gainChecks;
        ASSERT_EQ(currentGain->Value(), currentGain->ClampPlain(model.currentGainDb))
            << "current gain after frame " << pos + n;
      } else {
        currentGain->SetValue(heldGain);
      }
    }
  }

  for (size_t ch = 0; ch < floatOut.size(); ++ch) {
    const std::string what = "output " + std::to_string(ch);
    ExpectSameBits(doubleOut[ch], doubleModelOut[ch], what + " in doubles");
    Signal modelFloat(size);
    std::transform(modelOut[ch].begin(), modelOut[ch].end(), modelFloat.begin(),
                   [](double x) { return static_cast<float>(x); });
    ExpectSameBits(floatOut[ch], modelFloat, what + " through the adapter");
  }
  EXPECT_EQ((model.Sightings() | doubleModel.Sightings()) & c.exercises, c.exercises)
      << "sightings " << model.Sightings() << " " << doubleModel.Sightings();
  EXPECT_EQ(next, c.changes.size());
  EXPECT_GT(shownChecks, 0);
  EXPECT_TRUE(std::any_of(floatOut[0].begin(), floatOut[0].end(), [](float x) { return x != 0.0f; }));
  if (everWriting) {
    EXPECT_GT(gainChecks, 0);
  }
}

const Scenario kScenarios[] = {
    // Every mode on the four channel layouts of the two effect types.
    {"Internal_1in1out", 48000.0, kMono, 256, 2.0, {.sensitivity = 50.0}, kToggles | kBothEnds, true},
    {"Internal_2in1out_Filtered", 44100.0, kMonoKey, 37, 2.0, {.filter = 1, .sensitivity = 20.0}, kToggles},
    {"Internal_2in2out_NoiseGateHold",
     48000.0,
     kStereo,
     1000,
     2.0,
     {.sensitivity = 30.0, .preDelay = 25.0, .gainHold = 1, .noiseDetection = 1},
     kToggles | kHeld,
     true},
    {"Internal_3in2out_FilteredNoiseGate",
     96000.0,
     kStereoKey,
     256,
     1.5,
     {.filter = 1, .sensitivity = 10.0, .preDelay = 3.0, .idleGain = -6.0, .noiseDetection = 1},
     kToggles},
    {"SideChain1_1in1out_SingleFrames", 48000.0, kMono, 1, 1.5, {.mode = 1, .sensitivity = 15.0}, kToggles},
    {"SideChain1_2in1out_NoiseGate",
     48000.0,
     kMonoKey,
     37,
     2.0,
     {.mode = 1, .sensitivity = 25.0, .noiseLevel = -70.0, .noiseDetection = 1, .noiseTiming = 20.0},
     kToggles | kBothEnds,
     true},
    {"SideChain1_2in2out_Filtered",
     44100.0,
     kStereo,
     1000,
     2.0,
     {.mode = 1, .filter = 1, .sensitivity = 40.0},
     kToggles},
    {"SideChain1_3in2out_HoldPreDelay",
     48000.0,
     kStereoKey,
     4096,
     2.0,
     {.mode = 1, .sensitivity = 20.0, .preDelay = 10.0, .gainHold = 1},
     kToggles | kHeld | kBothEnds,
     true},
    {"SideChain2_1in1out", 96000.0, kMono, 256, 1.5, {.mode = 2, .sensitivity = 10.0}, kToggles},
    {"SideChain2_2in1out_FilteredNoiseGate",
     48000.0,
     kMonoKey,
     1000,
     2.0,
     {.mode = 2, .filter = 1, .sensitivity = 30.0, .noiseDetection = 1},
     kToggles | kBothEnds},
    {"SideChain2_2in2out_Hold",
     44100.0,
     kStereo,
     37,
     2.0,
     {.mode = 2, .sensitivity = 60.0, .idleGain = -3.0, .gainHold = 1},
     kToggles | kHeld,
     true},
    {"SideChain2_3in2out_FilteredDelayed",
     48000.0,
     kStereoKey,
     257,
     2.0,
     {.mode = 2,
      .filter = 1,
      .sensitivity = 35.0,
      .preDelay = 40.0,
      .noiseLevel = -60.0,
      .noiseDetection = 1,
      .noiseTiming = 300.0},
     kToggles | kBothEnds,
     true},
    // Routes outside the effect types.
    {"Internal_1in2out", 48000.0, k1in2out, 512, 1.5, {.sensitivity = 20.0}, kToggles},
    {"SideChain2_3in1out", 44100.0, k3in1out, 100, 1.5, {.mode = 2, .sensitivity = 20.0}, kToggles},
    {"SideChain1_1in2out", 96000.0, k1in2out, 1000, 1.0, {.mode = 1, .sensitivity = 20.0, .preDelay = 2.5}, kToggles},
    // Gain computer and output stage.
    {"NarrowRangeBothWays",
     48000.0,
     kStereo,
     256,
     2.0,
     {.target = -30.0, .sensitivity = 10.0, .rangeMin = -1.0, .rangeMax = 2.0, .volume = -24.0},
     kToggles | kBothEnds},
    {"IdleGainAndLoudVolume",
     44100.0,
     kStereoKey,
     1000,
     2.0,
     {.sensitivity = 100.0, .noiseLevel = -24.0, .rangeMin = -24.0, .rangeMax = 24.0, .idleGain = 12.0, .volume = 24.0},
     kToggles},
    {"ABWithVolumeAndPreDelay",
     48000.0,
     kStereo,
     37,
     1.5,
     {.sensitivity = 10.0, .preDelay = 7.0, .volume = 6.0, .ab = 1},
     kToggles,
     true},
    {"SlowSensitivityLongPreDelay",
     96000.0,
     kStereoKey,
     1000,
     1.5,
     {.mode = 1, .sensitivity = 3000.0, .preDelay = 150.0, .gainHold = 1},
     kToggles | kHeld},
    {"SilenceClosesTheLowestNoiseLevel",
     48000.0,
     kMono,
     1000,
     2.0,
     {.sensitivity = 10.0, .noiseLevel = -90.0, .noiseDetection = 1, .noiseTiming = 5.0},
     kToggles},
    {"FastNoiseMeter",
     44100.0,
     kStereoKey,
     256,
     1.5,
     {.mode = 2, .sensitivity = 10.0, .noiseDetection = 1, .noiseTiming = 1.0},
     kToggles},
    {"WideFiltersNearNyquist",
     44100.0,
     kStereo,
     1000,
     1.5,
     {.filter = 1, .lowCut = 10.0, .highCut = 22000.0, .sensitivity = 10.0, .preDelay = 1.0},
     kToggles},
    // The delayed gain that the automation writer reports, and automation playback.
    {"AutomationWrite", 48000.0, kStereo, 256, 2.0, {.sensitivity = 20.0, .preDelay = 12.0, .automation = 1}, kToggles},
    {"AutomationWriteSingleFrames",
     44100.0,
     kMonoKey,
     1,
     1.0,
     {.mode = 2, .sensitivity = 10.0, .preDelay = 0.5, .automation = 1},
     kToggles},
    {"AutomationWriteDelayShorterThanChunk",
     48000.0,
     kStereoKey,
     1000,
     1.5,
     {.mode = 1, .sensitivity = 20.0, .preDelay = 2.0, .automation = 1},
     kToggles},
    {"AutomationRead",
     48000.0,
     kStereo,
     1000,
     1.5,
     {.sensitivity = 20.0, .preDelay = 5.0, .automation = 2, .currentGain = -6.3},
     kToggles},
    // Parameters the host moves between blocks; none of them resets the detectors.
    {"HostMovesParameters",
     48000.0,
     kStereoKey,
     480,
     2.0,
     {.mode = 1, .sensitivity = 20.0, .preDelay = 4.0},
     kToggles,
     true,
     {{9600, kNoiseLevel, -30.0},
      {19200, kTargetLevel, -24.0},
      {24000, kGainHold, 1.0},
      {33600, kEnableNoiseDetection, 1.0},
      {38400, kNoiseLevel, -60.3},
      {43200, kVolume, -6.5},
      {48000, kAB, 1.0},
      {52800, kAB, 0.0},
      {57600, kGainHold, 0.0},
      {62400, kIdleGain, 6.0},
      {67200, kRangeMax, 3.0},
      {72000, kRangeMin, -2.0},
      {81600, kNoiseLevel, -47.95},
      {86400, kEnableNoiseDetection, 0.0}}},
    // Parameters whose change resets or redesigns something, moved while the audio runs.
    {"HostMovesEverything",
     48000.0,
     kStereoKey,
     480,
     4.0,
     {.sensitivity = 20.0, .preDelay = 6.0, .automation = 1},
     kToggles | kRestarted,
     false,
     {{9600, kAutomation, 2.0},
      {12000, kCurrentGain, 5.5},
      {19200, kAutomation, 1.0},
      {24000, kPreDelay, 11.0},
      {28800, kSensitivityMode, 35.0},
      {38400, kFiltermode, 1.0},
      {43200, kLowCut, 120.0},
      {48000, kHighCut, 5000.0},
      {52800, kInputmode, 1.0},
      {57600, kLowCut, 9000.0},  // past HighCut: comes back as HighCut
      {62400, kEnableNoiseDetection, 1.0},
      {67200, kNoiseDetectionTiming, 40.0},
      {72000, kInputmode, 2.0},
      {81600, kPreDelay, 0.0},
      {86400, kAutomation, 0.0},
      {91200, kPreDelay, 3.0},
      {96000, kInputmode, 0.0},
      {100800, kFiltermode, 0.0},
      {110400, kAutomation, 2.0},
      {115200, kCurrentGain, -7.25},
      {124800, kAutomation, 1.0},
      {134400, kSensitivityMode, 35.4},  // the same whole milliseconds: nothing
      {144000, kPreDelay, 9.0}}},
    // Playback and writing in turn, in blocks shorter than the pre-delay: after playback the
    // shown gain comes from what the line held before it, then from the ride again.
    {"WriteReadWriteInShortBlocks",
     48000.0,
     kStereo,
     100,
     2.0,
     {.sensitivity = 20.0, .preDelay = 30.0, .automation = 1},
     kToggles,
     false,
     {{9600, kAutomation, 2.0},
      {12000, kCurrentGain, -3.0},
      {19200, kAutomation, 1.0},
      {28800, kAutomation, 2.0},
      {38400, kAutomation, 1.0},
      {48000, kAutomation, 0.0},
      {57600, kAutomation, 2.0},
      {67200, kAutomation, 1.0}}},
    // A pre-delay of exactly one processing chunk (512 samples) or half of one, met by blocks of
    // that size and of others, so the delayed gain and flag are read at a chunk's edge.
    {"ChunkAsLongAsThePreDelay512",
     32000.0,
     kStereo,
     512,
     2.0,
     {.sensitivity = 20.0, .preDelay = 16.0, .automation = 1},
     kToggles},
    {"ChunkAsLongAsThePreDelay512OddBlocks",
     64000.0,
     kStereoKey,
     1000,
     1.5,
     {.mode = 1, .sensitivity = 20.0, .preDelay = 8.0},
     kToggles},
    {"ChunkAsLongAsThePreDelay",
     32000.0,
     kStereo,
     256,
     2.0,
     {.sensitivity = 20.0, .preDelay = 8.0, .automation = 1},
     kToggles},
    {"ChunkAsLongAsThePreDelayOddBlocks",
     64000.0,
     kStereoKey,
     1000,
     1.5,
     {.mode = 1, .sensitivity = 20.0, .preDelay = 4.0},
     kToggles},
    // Huge finite doubles through the double entry overflow the meters.
    {"HugeDoublesNoiseGate",
     48000.0,
     kStereoKey,
     512,
     2.0,
     {.mode = 1, .sensitivity = 20.0, .preDelay = 2.0, .noiseDetection = 1},
     kToggles | kNonFinite,
     false,
     {},
     true},
    {"HugeDoublesInternal",
     44100.0,
     kStereo,
     300,
     2.0,
     {.sensitivity = 20.0, .volume = 6.0},
     kToggles | kNonFinite,
     true,
     {},
     true},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, EngineReference,
                         testing::Combine(testing::ValuesIn(kScenarios), testing::ValuesIn(metertest::kMeterKernels)),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  metertest::KernelName(std::get<1>(info.param));
                         });

}  // namespace
