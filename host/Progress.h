#pragma once
// The progress bar on a terminal: percentage, elapsed time and real-time factor, redrawn by the
// main thread each time the render reports (a few times per second), so it never slows the
// audio thread. It draws nothing unless enabled (standard error a terminal, not --quiet).
#include <cstdio>

#include "StreamRender.h"

class ProgressBar final : public RenderObserver {
public:
  ProgressBar(FILE* stream, bool enabled, int sampleRate) : mStream(stream), mEnabled(enabled), mRate(sampleRate) {}
  ~ProgressBar() override { Clear(); }
  void Progress(long long framesRendered, long long framesExpected, double seconds) override;
  // Removes the bar from the terminal line.
  void Clear();

private:
  FILE* mStream;
  bool mEnabled;
  int mRate;
  bool mShown = false;
};
