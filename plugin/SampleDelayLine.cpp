/*
 * Attaches storage to a delay line and sets its length by changing only the bookkeeping, so the
 * cost does not grow with the delay.
 */
#include "SampleDelayLine.h"

#include <algorithm>

SampleDelayLine::SampleDelayLine(double* storage, int storageCapacity) { Attach(storage, storageCapacity); }

void SampleDelayLine::Attach(double* storage, int storageCapacity) {
  buffer = storage;
  capacity = storage != nullptr && storageCapacity > 0 ? storageCapacity : 0;
  length = capacity;
  Clear();
}

void SampleDelayLine::SetLength(int n, double value) {
  const int newLength = std::clamp(n, 0, capacity);
  // An unchanged length keeps the audio already in the line and ignores value.
  if (newLength == length) return;
  length = newLength;
  Restart(value);
}

void SampleDelayLine::Restart(double value) {
  position = 0;
  filling = true;
  restartValue = value;
}
