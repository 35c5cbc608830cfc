#pragma once

// Fixed-capacity sample delay over a buffer that the line's owner allocates
// and frees; the line never allocates. Push is safe on the audio thread, and
// so are Attach, SetLength, Restart and Clear: none of them touches the buffer.
// A restarted line answers its restart value (silence unless given) until it
// has been pushed `length` times; only then does it read what it stored, so
// a slot is never read before it is written again. Since a restart sets
// position to 0, the line fills exactly until position first wraps. Invariant
// the block loops rely on: position < length (or 0 for length 0).
struct SampleDelayLine {
  double* buffer = nullptr;  // `capacity` doubles, owned by the owner
  int capacity = 0;
  int length = 0;        // current delay in samples, 0 .. capacity; 0 is no delay
  int position = 0;      // the slot the next push reads and then overwrites
  bool filling = false;  // no whole length pushed since the restart: outputs are restartValue
  double restartValue = 0.0;

  SampleDelayLine() = default;
  // As Attach.
  SampleDelayLine(double* storage, int storageCapacity);

  // Takes `storageCapacity` doubles at `storage` (for instance a larger buffer
  // when the owner grows the line during preparation) and restarts from silence
  // with length = capacity. The storage need not be initialised. A null buffer
  // or a negative capacity gives an empty line of length 0.
  void Attach(double* storage, int storageCapacity);

  // Returns what was pushed `length` pushes earlier (the restart value while
  // the line fills); a line of length 0 returns x and stores nothing.
  double Push(double x) {
    if (length == 0 || filling) return PushUnfilled(x);
    const double old = buffer[position];
    buffer[position] = x;
    position = position + 1 < length ? position + 1 : 0;
    return old;
  }

  // Sets length to n limited to 0 .. capacity. When that changes the length,
  // the line restarts from `value` (by default silence), so no stale audio from
  // an earlier length comes out.
  void SetLength(int n, double value = 0.0);

  // The next `length` pushes answer `value`; the length stays.
  void Restart(double value);

  // Push for a line of length 0 (passes x) or one that still fills (answers the restart value;
  // the fill ends where the position first wraps).
  double PushUnfilled(double x) {
    if (length == 0) return x;
    buffer[position] = x;
    if (++position == length) {
      position = 0;
      filling = false;
    }
    return restartValue;
  }

  // Restarts from silence; the length stays.
  void Clear() { Restart(0.0); }
};
