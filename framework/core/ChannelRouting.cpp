// Channel slots, float/double conversion, the latency ring and the bypassed path.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "IPlugBase.h"

namespace {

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
  const int n = std::min(nFrames, static_cast<int>(mFramesPerBlock));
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
  double* dst = slot.scratch.Get();
  const float* src = slot.floatSrc + offset;
  for (int t = 0; t < nFrames; ++t) dst[t] = src[t];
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

void IPlugBase::ConvertOutputs(int nFrames, int offset) {
  for (int i = 0; i < NOutChannels(); ++i) {
    OutputChannelSlot* slot = mOutputSlots.Get(i);
    if (!slot->connected || !slot->floatDest || nFrames <= 0) continue;
    float* dst = slot->floatDest + offset;
    const double* src = slot->scratch.Get();
    if (!src) {
      std::memset(dst, 0, sizeof(float) * static_cast<size_t>(nFrames));
      continue;
    }
    for (int t = 0; t < nFrames; ++t) dst[t] = static_cast<float>(src[t]);
  }
}

// A host block longer than the scratch buffers is rendered piece by piece: the first piece was
// converted by the feed, every later one is converted from the host buffers here.
void IPlugBase::RunInPieces(int nFrames, void (IPlugBase::*step)(int)) {
  const int fpb = mFramesPerBlock;
  if (nFrames <= fpb || nFrames <= 0) {
    (this->*step)(nFrames);
    ConvertOutputs(nFrames, 0);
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
      ConvertOutputs(n, offset);
      offset += n;
    }
  }
  // The host's buffers belong to this block alone.
  for (int i = 0; i < NInChannels(); ++i) mInputSlots.Get(i)->floatSrc = nullptr;
}

void IPlugBase::RunFloatBlock(int nFrames) { RunInPieces(nFrames, &IPlugBase::RunDoubles); }
void IPlugBase::BypassFloatBlock(int nFrames) { RunInPieces(nFrames, &IPlugBase::BypassDoubles); }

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
  if (mLatencyFrames != 0 && mDelayRing) {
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
  for (int i = 0; i < NInChannels(); ++i) {
    auto& s = mInputSlots.Get(i)->scratch;
    if (double* p = s.Resize(nFrames)) std::memset(p, 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
  for (int i = 0; i < NOutChannels(); ++i) {
    auto& s = mOutputSlots.Get(i)->scratch;
    if (double* p = s.Resize(nFrames)) std::memset(p, 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
  mFramesPerBlock = nFrames;
}

void IPlugBase::ChangeLatency(int frames) {
  mLatencyFrames = frames > 0 ? frames : 0;
  if (mDelayRing) mDelayRing->Reset(mLatencyFrames);
}

bool IPlugBase::ReserveLatency(int maxFrames) { return !mDelayRing || mDelayRing->Reserve(maxFrames); }

// ---------------------------------------------------------------- ring

ChannelDelayRing::ChannelDelayRing(int in, int out, int len) : nIn(in), nOut(out), latency(0) { Reset(len); }

bool ChannelDelayRing::Reserve(int maxLatency) {
  if (maxLatency <= 0) return true;
  return ring.Reserve(static_cast<int>(std::min<long long>(static_cast<long long>(maxLatency) * nIn, INT_MAX / 8)));
}

void ChannelDelayRing::Reset(int newLatency) {
  newLatency = std::max(newLatency, 0);
  writeIndex = 0;
  long long elements = static_cast<long long>(newLatency) * nIn;
  // Keeps the storage it has: within the reserve this does not allocate.
  double* p = elements <= INT_MAX / 8 ? ring.Resize(static_cast<int>(elements), false) : nullptr;
  if (!p && elements > 0) {
    ring.Resize(0, false);
    latency = 0;
    return;
  }
  latency = newLatency;
  if (p) std::memset(p, 0, sizeof(double) * static_cast<size_t>(elements));
}

void ChannelDelayRing::Exchange(double** inputs, double** outputs, int nFrames) {
  if (ring.GetSize() == 0 || latency <= 0 || nFrames <= 0) return;
  double* r = ring.Get();
  const int nCh = std::min(nIn, nOut);
  int w = writeIndex;
  for (int t = 0; t < nFrames; ++t) {
    for (int k = 0; k < nCh; ++k) {
      const double* in = inputs ? inputs[k] : nullptr;
      double x = in ? in[t] : 0.0;
      double& slot = r[k * latency + w];
      if (outputs && outputs[k]) outputs[k][t] = slot;
      slot = x;
    }
    if (++w == latency) w = 0;
  }
  writeIndex = w;
}
