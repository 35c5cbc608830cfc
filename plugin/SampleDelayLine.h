#pragma once

// Fixed-capacity sample delay over a buffer that the line's owner allocates
// and frees; the line never allocates. Push is safe on the audio thread;
// Attach, SetLength and Clear write up to the whole buffer and belong to
// preparation and parameter changes.
struct SampleDelayLine {
  double* buffer = nullptr;  // `capacity` doubles, owned by the owner
  int capacity = 0;
  int length = 0;    // current delay in samples, 0 .. capacity; 0 is no delay
  int position = 0;  // the slot the next push reads and then overwrites

  SampleDelayLine() = default;
  // As Attach.
  SampleDelayLine(double* storage, int storageCapacity);

  // Takes `storageCapacity` doubles at `storage` (for instance a larger buffer
  // when the owner grows the line during preparation), zero-fills them and
  // sets length = capacity, position 0. A null buffer or a negative capacity
  // gives an empty line of length 0.
  void Attach(double* storage, int storageCapacity);

  // Returns what was pushed `length` pushes earlier (zeros while the line
  // fills); a line of length 0 returns x and stores nothing.
  double Push(double x) {
    if (length == 0) return x;
    const double old = buffer[position];
    buffer[position] = x;
    position = position + 1 < length ? position + 1 : 0;
    return old;
  }

  // Sets length to n limited to 0 .. capacity. When that changes the length,
  // the line restarts from silence (its first `length` slots zeroed, position
  // 0), so no stale audio from an earlier length comes out.
  void SetLength(int n);

  // Zeroes the whole buffer and restarts at position 0; length stays.
  void Clear();
};
