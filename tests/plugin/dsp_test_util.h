/*
 * Generates test signals, measures their level and compares filter states. A generated buffer goes
 * through MeanSquare and then PowerToDb: a sine of amplitude 1 over whole periods gives 0.5, about
 * -3.01 dB. No state is kept between calls, so equal arguments repeat a signal exactly.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace dsptest {

inline constexpr double kPi = 3.14159265358979323846;

inline double DbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }
inline double PowerToDb(double power) { return 10.0 * std::log10(power); }

inline std::vector<double> Sine(double freqHz, double sampleRate, double amplitude, int n) {
  std::vector<double> s(n);
  for (int i = 0; i < n; ++i) s[i] = amplitude * std::sin(2.0 * kPi * freqHz * i / sampleRate);
  return s;
}

// Deterministic uniform noise in [-amplitude, amplitude) (64-bit LCG, top 53 bits).
inline std::vector<double> Noise(std::uint64_t seed, double amplitude, int n) {
  std::vector<double> s(n);
  std::uint64_t state = seed;
  for (int i = 0; i < n; ++i) {
    // Unsigned overflow wraps, giving the modulus 2^64; stepping before use lets seed 0 work too.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) * 0x1.0p-53;
    s[i] = amplitude * (2.0 * u - 1.0);
  }
  return s;
}

// Skips the first from samples, such as a filter's settling; from must be below the size, since
// equality divides 0 by 0.
inline double MeanSquare(const std::vector<double>& s, int from) {
  double sum = 0.0;
  for (int i = from; i < static_cast<int>(s.size()); ++i) sum += s[i] * s[i];
  return sum / static_cast<double>(static_cast<int>(s.size()) - from);
}

// Filter sections (Biquad, LoudnessMeter::Stage) share the state fields x1 .. y.
template <class Section>
void ExpectStateEquals(const Section& s, const Section& expected) {
  // Exact equality, with no tolerance: a NaN in either state fails.
  EXPECT_EQ(s.x1, expected.x1);
  EXPECT_EQ(s.x2, expected.x2);
  EXPECT_EQ(s.x, expected.x);
  EXPECT_EQ(s.y1, expected.y1);
  EXPECT_EQ(s.y2, expected.y2);
  EXPECT_EQ(s.y, expected.y);
}

template <class Section>
void ExpectStateZero(const Section& s) {
  ExpectStateEquals(s, Section{});
}

}  // namespace dsptest
