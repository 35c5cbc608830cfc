// Channel slots, float/double conversion, the latency ring and the bypassed path.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "IPlugBase.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The host's floats to the engine's doubles and back, four samples at a time without a branch
// per sample; each lane is the same conversion the scalar cast makes.
void FloatsToDoubles(const float* src, double* dst, int n) {
  int t = 0;
#if defined(__SSE2__)
  for (; t + 4 <= n; t += 4) {
    const __m128 f = _mm_loadu_ps(src + t);
    _mm_storeu_pd(dst + t, _mm_cvtps_pd(f));
    _mm_storeu_pd(dst + t + 2, _mm_cvtps_pd(_mm_movehl_ps(f, f)));
  }
#endif
  for (; t < n; ++t) dst[t] = src[t];
}

// kSaturate: NaN becomes 0 and everything else is clamped to +-FLT_MAX before rounding, since
// rounding can carry a double just above the largest float to infinity.
template <bool kSaturate>
void DoublesToFloats(const double* src, float* dst, int n) {
  constexpr double kMaxFloat = std::numeric_limits<float>::max();
  int t = 0;
#if defined(__SSE2__)
  const __m128d hi = _mm_set1_pd(kMaxFloat), lo = _mm_set1_pd(-kMaxFloat);
  const auto saturate = [&](__m128d x) {
    if (!kSaturate) return x;
    x = _mm_and_pd(x, _mm_cmpord_pd(x, x));  // NaN -> +0
    return _mm_min_pd(_mm_max_pd(x, lo), hi);
  };
  for (; t + 4 <= n; t += 4) {
    const __m128 a = _mm_cvtpd_ps(saturate(_mm_loadu_pd(src + t)));
    const __m128 b = _mm_cvtpd_ps(saturate(_mm_loadu_pd(src + t + 2)));
    _mm_storeu_ps(dst + t, _mm_movelh_ps(a, b));
  }
#endif
  for (; t < n; ++t) {
    const double x = src[t];
    dst[t] = static_cast<float>(!kSaturate ? x : x == x ? std::clamp(x, -kMaxFloat, kMaxFloat) : 0.0);
  }
}

// Reads an optionally signed decimal count; saturates instead of overflowing.
int ScanCount(const char*& p, bool* ok) {
  const char* start = p;
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  *ok = end != start;
  if (!*ok) return 0;
  p = end;
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

}  // namespace

void CopyChannelBlock(double** src, double** dst, int nFrames, int nChannels, int dstOffset) {
  if (!src || !dst || nFrames <= 0) return;
  for (int i = 0; i < nChannels; ++i)
    if (src[i] && dst[i]) std::memmove(dst[i] + dstOffset, src[i], sizeof(double) * static_cast<size_t>(nFrames));
}

void IPlugBase::ParseChannelString(const char* channelIO) {
  if (!channelIO) return;
  int maxIn = 0, maxOut = 0;
  for (const char* p = channelIO;;) {
    // "%d-%d": what does not scan keeps 0.
    int nIn = 0, nOut = 0;
    const char* q = p;
    bool ok = false;
    nIn = ScanCount(q, &ok);
    if (ok && *q == '-') {
      ++q;
      nOut = ScanCount(q, &ok);
    }
    maxIn = std::max(maxIn, nIn);
    maxOut = std::max(maxOut, nOut);
    mChannelPairs.Add(new ChannelCountPair{nIn, nOut});
    const char* blank = std::strchr(p, ' ');
    if (!blank) break;
    p = blank + 1;
  }
  mInputData.Resize(maxIn);
  mOutputData.Resize(maxOut);
  for (int i = 0; i < maxIn; ++i) {
    auto* slot = mInputSlots.Add(new InputChannelSlot);
    slot->dataEntry = mInputData.Get() + i;
    *slot->dataEntry = nullptr;
  }
  for (int i = 0; i < maxOut; ++i) {
    auto* slot = mOutputSlots.Add(new OutputChannelSlot);
    slot->dataEntry = mOutputData.Get() + i;
    *slot->dataEntry = nullptr;
  }
}

void IPlugBase::CreateDelayRing() {
  if (mDelayRing || NInChannels() == 0) return;
  mDelayRing = new ChannelDelayRing(NInChannels(), NOutChannels(), mLatencyFrames);
  mLatencyFrames.store(mDelayRing->latency, std::memory_order_relaxed);  // what the ring could take
}

// ---------------------------------------------------------------- connection

void IPlugBase::ConnectInputRange(int first, int count, bool connected) {
  int end = std::min(first + count, NInChannels());
  for (int i = std::max(first, 0); i < end; ++i) {
    InputChannelSlot* slot = mInputSlots.Get(i);
    slot->connected = connected;
    if (!connected) *slot->dataEntry = slot->scratch.Get();
  }
}

void IPlugBase::ConnectOutputRange(int first, int count, bool connected) {
  int end = std::min(first + count, NOutChannels());
  for (int i = std::max(first, 0); i < end; ++i) {
    OutputChannelSlot* slot = mOutputSlots.Get(i);
    slot->connected = connected;
    if (!connected) {
      *slot->dataEntry = slot->scratch.Get();
      slot->floatDest = nullptr;
    }
  }
}

bool IPlugBase::InputIsConnected(int i) const { return i >= 0 && i < NInChannels() && mInputSlots.Get(i)->connected; }
bool IPlugBase::OutputIsConnected(int i) const {
  return i >= 0 && i < NOutChannels() && mOutputSlots.Get(i)->connected;
}

// ---------------------------------------------------------------- feed, route, run

void IPlugBase::FeedFloatInputs(int first, int count, float** inputs, int nFrames) {
  int end = std::min(first + count, NInChannels());
  const int n = std::min(nFrames, ScratchFrames());
  for (int i = std::max(first, 0); i < end; ++i) {
    InputChannelSlot* slot = mInputSlots.Get(i);
    if (!slot->connected) {
      slot->floatSrc = nullptr;
      continue;
    }
    slot->floatSrc = inputs ? *inputs++ : nullptr;
    *slot->dataEntry = slot->scratch.Get();
    double* dst = slot->scratch.Get();
    if (!dst || n <= 0) continue;
    if (slot->floatSrc)
      ConvertInput(*slot, n, 0);
    else
      std::memset(dst, 0, sizeof(double) * static_cast<size_t>(n));  // the host gave no buffer
  }
}

void IPlugBase::ConvertInput(InputChannelSlot& slot, int nFrames, int offset) {
  FloatsToDoubles(slot.floatSrc + offset, slot.scratch.Get(), nFrames);
}

void IPlugBase::RouteFloatOutputs(int first, int count, float** outputs) {
  int end = std::min(first + count, NOutChannels());
  for (int i = std::max(first, 0); i < end; ++i) {
    OutputChannelSlot* slot = mOutputSlots.Get(i);
    if (!slot->connected) continue;
    *slot->dataEntry = slot->scratch.Get();
    slot->floatDest = outputs ? *outputs++ : nullptr;
  }
}

void IPlugBase::ConvertOutputs(int nFrames, int offset, OutputConversion conversion) {
  for (int i = 0; i < NOutChannels(); ++i) {
    OutputChannelSlot* slot = mOutputSlots.Get(i);
    if (!slot->connected || !slot->floatDest || nFrames <= 0) continue;
    float* dst = slot->floatDest + offset;
    const double* src = slot->scratch.Get();
    if (!src) {
      std::memset(dst, 0, sizeof(float) * static_cast<size_t>(nFrames));
      continue;
    }
    if (conversion == OutputConversion::AsIs)
      DoublesToFloats<false>(src, dst, nFrames);
    else
      DoublesToFloats<true>(src, dst, nFrames);
  }
}

// A host block longer than the scratch buffers is rendered piece by piece: the first piece was
// converted by the feed, every later one is converted from the host buffers here.
int IPlugBase::ScratchFrames() const {
  int n = mFramesPerBlock;
  for (int i = 0; i < NInChannels(); ++i) n = std::min(n, mInputSlots.Get(i)->scratch.GetSize());
  for (int i = 0; i < NOutChannels(); ++i) n = std::min(n, mOutputSlots.Get(i)->scratch.GetSize());
  return n;
}

void IPlugBase::RunInPieces(int nFrames, void (IPlugBase::*step)(int), OutputConversion conversion) {
  const int fpb = ScratchFrames();
  if (nFrames <= fpb || nFrames <= 0) {
    (this->*step)(nFrames);
    ConvertOutputs(nFrames, 0, conversion);
  } else if (fpb <= 0) {
    // No scratch to render into: the host gets silence rather than stale or foreign memory.
    for (int i = 0; i < NOutChannels(); ++i) {
      OutputChannelSlot* slot = mOutputSlots.Get(i);
      if (slot->connected && slot->floatDest)
        std::memset(slot->floatDest, 0, sizeof(float) * static_cast<size_t>(nFrames));
    }
  } else {
    for (int offset = 0; offset < nFrames;) {
      int n = std::min(fpb, nFrames - offset);
      // Only the slots fed in this block have a host buffer; the others keep their scratch.
      if (offset > 0)
        for (int i = 0; i < NInChannels(); ++i) {
          InputChannelSlot* slot = mInputSlots.Get(i);
          if (slot->connected && slot->floatSrc && slot->scratch.Get()) ConvertInput(*slot, n, offset);
        }
      (this->*step)(n);
      ConvertOutputs(n, offset, conversion);
      offset += n;
    }
  }
  // The host's buffers belong to this block alone.
  for (int i = 0; i < NInChannels(); ++i) mInputSlots.Get(i)->floatSrc = nullptr;
}

void IPlugBase::RunFloatBlock(int nFrames) {
  RunInPieces(nFrames, &IPlugBase::RunDoubles, OutputConversion::Saturated);
}
void IPlugBase::BypassFloatBlock(int nFrames) {
  RunInPieces(nFrames, &IPlugBase::BypassDoubles, OutputConversion::AsIs);
}

void IPlugBase::RunDoubles(int nFrames) {
  double** in = mInputData.GetSize() ? mInputData.Get() : nullptr;
  double** out = mOutputData.GetSize() ? mOutputData.Get() : nullptr;
  if (mLatencyFrames != 0 && mDelayRing && mDelayRing->ring.GetSize() > 0 && nFrames > 0)
    mDelayRing->Exchange(in, nullptr, nFrames);
  ProcessDoubles(in, out, nFrames);
}

void IPlugBase::BypassDoubles(int nFrames) {
  double** in = mInputData.GetSize() ? mInputData.Get() : nullptr;
  double** out = mOutputData.GetSize() ? mOutputData.Get() : nullptr;
  if (mLatencyFrames != 0 && mDelayRing && mDelayRing->latency > 0) {
    mDelayRing->Exchange(in, out, nFrames);
    return;
  }
  IPlugBase::ProcessDoubles(in, out, nFrames);
}

void IPlugBase::ClearScratchBuffers() {
  for (int i = 0; i < NInChannels(); ++i) {
    auto& s = mInputSlots.Get(i)->scratch;
    if (s.Get()) std::memset(s.Get(), 0, sizeof(double) * static_cast<size_t>(s.GetSize()));
  }
  for (int i = 0; i < NOutChannels(); ++i) {
    auto& s = mOutputSlots.Get(i)->scratch;
    if (s.Get()) std::memset(s.Get(), 0, sizeof(double) * static_cast<size_t>(s.GetSize()));
  }
}

// ---------------------------------------------------------------- sizes

void IPlugBase::ChangeBlockSize(int nFrames) {
  if (nFrames == mFramesPerBlock || nFrames < 0) return;
  // All storage first: a size that cannot be had everywhere is had nowhere.
  for (int i = 0; i < NInChannels(); ++i)
    if (!mInputSlots.Get(i)->scratch.Reserve(nFrames)) return;
  for (int i = 0; i < NOutChannels(); ++i)
    if (!mOutputSlots.Get(i)->scratch.Reserve(nFrames)) return;
  // Within the reserve these neither allocate nor fail.
  for (int i = 0; i < NInChannels(); ++i) {
    double* p = mInputSlots.Get(i)->scratch.Resize(nFrames, false);
    if (p) std::memset(p, 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
  for (int i = 0; i < NOutChannels(); ++i) {
    double* p = mOutputSlots.Get(i)->scratch.Resize(nFrames, false);
    if (p) std::memset(p, 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
  mFramesPerBlock = nFrames;
}

// The reported latency is what the ring can delay by: when the ring cannot take the new length it
// holds none, and the latency and the bypassed path fall back to 0 together.
void IPlugBase::ChangeLatency(int frames) {
  frames = frames > 0 ? frames : 0;
  if (mDelayRing) {
    mDelayRing->Reset(frames);
    frames = mDelayRing->latency;
  }
  mLatencyFrames.store(frames, std::memory_order_relaxed);
}

bool IPlugBase::ReserveLatency(int maxFrames) {
  if (!mDelayRing) return true;
  ChannelDelayRing::Storage grown;
  {
    WDL_MutexLock lock(&mLock);
    if (mDelayRing->Capacity() >= maxFrames) return true;
  }
  if (!ChannelDelayRing::Allocate(grown, mDelayRing->nIn, maxFrames)) return false;
  // The old storage leaves with `grown`, after the lock is released.
  WDL_MutexLock lock(&mLock);
  mDelayRing->Adopt(grown);
  return true;
}

// ---------------------------------------------------------------- ring

ChannelDelayRing::ChannelDelayRing(int in, int out, int len) : nIn(in), nOut(out), latency(0) {
  if (Reserve(len)) Reset(len);
}

int ChannelDelayRing::Capacity() const { return nIn > 0 ? ring.GetCapacity() / nIn : 0; }

bool ChannelDelayRing::Allocate(Storage& storage, int nChannels, int maxLatency) {
  const long long elements = static_cast<long long>(std::max(maxLatency, 0)) * std::max(nChannels, 0);
  if (elements > kMaxElements) return false;
  return storage.Reserve(static_cast<int>(elements));
}

bool ChannelDelayRing::Reserve(int maxLatency) {
  if (maxLatency <= Capacity()) return true;
  Storage grown;
  if (!Allocate(grown, nIn, maxLatency)) return false;
  Adopt(grown);
  return true;
}

void ChannelDelayRing::Adopt(Storage& storage) {
  storage.Resize(static_cast<int>(static_cast<long long>(latency) * nIn), false);
  std::swap(ring, storage);
  writeIndex = 0;
  filled = 0;
}

void ChannelDelayRing::Reset(int newLatency) {
  newLatency = std::max(newLatency, 0);
  writeIndex = 0;
  filled = 0;
  const long long elements = static_cast<long long>(newLatency) * nIn;
  // Within the storage it has this does not allocate (nor clear: see Exchange).
  if (elements > kMaxElements || !ring.Resize(static_cast<int>(elements), false)) {
    ring.Resize(0, false);
    latency = 0;
    return;
  }
  latency = newLatency;
}

// Slots are not cleared when the length changes: until every slot of the new length has been
// written once (`filled`), the ring answers silence, so no stale samples come out and no work
// proportional to the latency happens at once.
void ChannelDelayRing::Exchange(double** inputs, double** outputs, int nFrames) {
  if (ring.GetSize() == 0 || latency <= 0 || nFrames <= 0) return;
  double* r = ring.Get();
  const int nCh = std::min(nIn, nOut);
  int w = writeIndex;
  int f = filled;
  for (int t = 0; t < nFrames; ++t) {
    const bool primed = f == latency;
    for (int k = 0; k < nCh; ++k) {
      const double* in = inputs ? inputs[k] : nullptr;
      double x = in ? in[t] : 0.0;
      double& slot = r[k * latency + w];
      if (outputs && outputs[k]) outputs[k][t] = primed ? slot : 0.0;
      slot = x;
    }
    if (!primed) ++f;
    if (++w == latency) w = 0;
  }
  writeIndex = w;
  filled = f;
}
