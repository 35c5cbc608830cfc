#include "SampleDelayLine.h"

#include <algorithm>

SampleDelayLine::SampleDelayLine(double* storage, int storageCapacity) { Attach(storage, storageCapacity); }

void SampleDelayLine::Attach(double* storage, int storageCapacity) {
  buffer = storage;
  capacity = storage != nullptr && storageCapacity > 0 ? storageCapacity : 0;
  length = capacity;
  Clear();
}

void SampleDelayLine::SetLength(int n) {
  const int newLength = std::clamp(n, 0, capacity);
  if (newLength == length) return;
  length = newLength;
  // Only slots below length are ever read again before the next SetLength.
  std::fill(buffer, buffer + length, 0.0);
  position = 0;
}

void SampleDelayLine::Clear() {
  std::fill(buffer, buffer + capacity, 0.0);
  position = 0;
}
