#pragma once
// A host around one gain-rider instance: a FakeProcess attached, channel counts and side-chain link
// applied, float blocks rendered through the adapter, parameters moved as a host moves them.
#include <cmath>
#include <complex>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "FakeProcess.h"
#include "Zarvolint2.h"

namespace enginetest {

using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

inline constexpr double kPi = 3.14159265358979323846;

inline Signal Sine(double freqHz, double amplitude, int frames, double rate) {
  Signal s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * freqHz * i / rate));
  return s;
}

inline Signal Constant(float value, int frames) { return Signal(static_cast<size_t>(frames), value); }

// Deterministic uniform noise in [-amplitude, amplitude).
inline Signal Noise(unsigned long long seed, double amplitude, int frames) {
  Signal s(static_cast<size_t>(frames));
  for (auto& x : s) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<float>(amplitude * (2.0 * static_cast<double>(seed >> 11) * 0x1.0p-53 - 1.0));
  }
  return s;
}

// Magnitude of the BS.1770 K-weighting at f, from the standard's published 48 kHz coefficients.
inline double KWeightingMagnitude48k(double f) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / 48000.0), z2 = z1 * z1;
  const std::complex<double> pre = (1.53512485958697 - 2.69169618940638 * z1 + 1.19839281085285 * z2) /
                                   (1.0 - 1.69065929318241 * z1 + 0.73248077421585 * z2);
  const std::complex<double> rlb = (1.0 - 2.0 * z1 + z2) / (1.0 - 1.99004745483398 * z1 + 0.99007225036621 * z2);
  return std::abs(pre * rlb);
}

// Peak amplitude of a sine at f on both meter channels that a BS.1770 meter (channel weights 1)
// reads as levelDb at 48 kHz.
inline double AmplitudeForLevel(double levelDb, double f = 1000.0) {
  return std::pow(10.0, (levelDb + 0.691) / 20.0) / KWeightingMagnitude48k(f);
}

// Level, as above, of sines with peak amplitudes a and b on the two meter channels.
inline double LevelOfSines(double a, double b, double f = 1000.0) {
  const double k = KWeightingMagnitude48k(f);
  return 10.0 * std::log10(k * k * (a * a + b * b) / 2.0) - 0.691;
}

inline double Rms(const Signal& s, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The gain in dB from x to y over the samples [from, to).
inline double GainDb(const Signal& x, const Signal& y, size_t from, size_t to) {
  return 20.0 * std::log10(Rms(y, from, to) / Rms(x, from, to));
}

struct Layout {
  int hostInputs;
  int hostOutputs;
  bool sideChain;
};

inline constexpr Layout kStereo{2, 2, false};
inline constexpr Layout kStereoKey{2, 2, true};
inline constexpr Layout kMono{1, 1, false};
inline constexpr Layout kMonoKey{1, 1, true};

class EngineHost {
public:
  explicit EngineHost(double rate = 48000.0, Layout layout = kStereo, int blockSize = 512)
      : plug(static_cast<Zarvolint2*>(CreatePlugInstance())), process(plug.get()) {
    process.blockSize = blockSize;
    plug->AttachHostProcess(&process);
    SetLayout(layout);
    plug->ChangeSampleRate(rate);
    plug->ResetProcessing();
  }

  void SetLayout(Layout layout) {
    mLayout = layout;
    plug->UpdateSideChainLink(layout.sideChain);
    plug->ApplyHostChannelCounts(layout.hostInputs, layout.hostOutputs);
  }
  int Inputs() const { return mLayout.hostInputs + (mLayout.sideChain ? 1 : 0); }
  int Outputs() const { return mLayout.hostOutputs; }

  // The host moves parameter i's control (automation playback or a host-side edit).
  void HostSets(int paramIdx, double plain) { process.HostSets(paramIdx + kParamControlIndexOffset, plain); }

  // Exact values, as a session restore delivers them: every parameter keeps its value but these.
  void Restore(std::initializer_list<std::pair<int, double>> values) {
    StateChunk chunk;
    for (int i = 0, n = plug->NParams(); i < n; ++i) {
      double v = plug->GetParam(i)->Value();
      for (const auto& [idx, value] : values)
        if (idx == i) v = value;
      chunk.PutDouble(v);
    }
    plug->UnserializeParams(&chunk, 0, false);
  }

  double Value(int paramIdx) const { return plug->GetParam(paramIdx)->Value(); }
  FakeProcess::Control& Control(int paramIdx) { return process.At(paramIdx + kParamControlIndexOffset); }

  // Renders the host inputs (main channels, then the key when linked) in host blocks; a missing
  // input is silence. Returns one signal per host output.
  Channels Render(const Channels& inputs, int frames = -1, bool bypassed = false) {
    if (frames < 0) frames = inputs.empty() ? 0 : static_cast<int>(inputs[0].size());
    Channels outputs(static_cast<size_t>(Outputs()), Signal(static_cast<size_t>(frames)));
    std::vector<Signal> in(static_cast<size_t>(Inputs()));
    for (size_t c = 0; c < in.size(); ++c)
      in[c] = c < inputs.size() ? inputs[c] : Signal(static_cast<size_t>(frames), 0.0f);
    const int block = process.blockSize;
    std::vector<float*> inPtrs(in.size()), outPtrs(outputs.size());
    for (int pos = 0; pos < frames; pos += block) {
      const int n = std::min(block, frames - pos);
      for (size_t c = 0; c < in.size(); ++c) inPtrs[c] = in[c].data() + pos;
      for (size_t c = 0; c < outputs.size(); ++c) outPtrs[c] = outputs[c].data() + pos;
      if (bypassed)
        plug->RenderHostBlockBypassed(inPtrs.data(), outPtrs.data(), n);
      else
        plug->RenderHostBlock(inPtrs.data(), outPtrs.data(), n);
    }
    return outputs;
  }

  std::unique_ptr<Zarvolint2> plug;
  FakeProcess process;

private:
  Layout mLayout{};
};

// Host controls keep their codes; the host's view of a parameter is the code it last received.
inline int CodeOf(EngineHost& host, int paramIdx, double plain) {
  return FakeProcess::Encode(host.Control(paramIdx), plain);
}

}  // namespace enginetest
