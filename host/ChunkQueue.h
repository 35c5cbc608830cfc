#pragma once
// A bounded queue of preallocated chunks of planar audio between one producer thread and one
// consumer thread: how the reader feeds the audio thread and the audio thread feeds the writer.
// After construction neither side allocates or takes a lock: each waits on the other's counter
// (a futex) only while the queue is full or empty. Abort, from any thread, wakes both sides, which
// then answer null; it cannot be undone.
#include <atomic>
#include <cstdint>
#include <vector>

struct AudioChunk {
  std::vector<std::vector<float>> channels;  // each of the queue's chunk length
  int frames = 0;                            // valid frames
  bool last = false;                         // nothing follows this chunk
};

class ChunkQueue {
public:
  ChunkQueue(int depth, int channels, int frames) : mSlots(static_cast<size_t>(depth)) {
    for (AudioChunk& c : mSlots)
      c.channels.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
  }
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  int ChunkFrames() const {
    return mSlots.empty() || mSlots[0].channels.empty() ? 0 : static_cast<int>(mSlots[0].channels[0].size());
  }

  // Producer: the next chunk to fill, waiting while every chunk is full; null once aborted.
  AudioChunk* AcquireFree() {
    const uint32_t written = mWritten.load(std::memory_order_relaxed) & kCount;
    for (;;) {
      const uint32_t taken = mTaken.load(std::memory_order_acquire);
      if (Aborted()) return nullptr;
      if (written - (taken & kCount) < mSlots.size()) return &mSlots[written % mSlots.size()];
      mTaken.wait(taken, std::memory_order_acquire);
    }
  }
  // Producer: hands the chunk acquired to the consumer.
  void Publish() {
    mWritten.fetch_add(1, std::memory_order_release);
    mWritten.notify_one();
  }
  // Consumer: the oldest filled chunk, waiting while there is none; null once aborted.
  AudioChunk* AcquireFilled() {
    const uint32_t taken = mTaken.load(std::memory_order_relaxed) & kCount;
    for (;;) {
      const uint32_t written = mWritten.load(std::memory_order_acquire);
      if (Aborted()) return nullptr;
      if ((written & kCount) != taken) return &mSlots[taken % mSlots.size()];
      mWritten.wait(written, std::memory_order_acquire);
    }
  }
  // Consumer: gives the chunk acquired back to the producer.
  void Release() {
    mTaken.fetch_add(1, std::memory_order_release);
    mTaken.notify_one();
  }
  void Abort() {
    mAborted.store(true, std::memory_order_release);
    mWritten.fetch_or(kAbortBit, std::memory_order_acq_rel);
    mTaken.fetch_or(kAbortBit, std::memory_order_acq_rel);
    mWritten.notify_all();
    mTaken.notify_all();
  }
  bool Aborted() const { return mAborted.load(std::memory_order_acquire); }

private:
  // The counters run modulo 2^31 (a day of audio is far fewer chunks); the top bit marks an abort,
  // so a waiter sees its counter change and wakes.
  static constexpr uint32_t kAbortBit = 1u << 31;
  static constexpr uint32_t kCount = kAbortBit - 1;

  std::vector<AudioChunk> mSlots;
  std::atomic<uint32_t> mWritten{0};
  std::atomic<uint32_t> mTaken{0};
  std::atomic<bool> mAborted{false};
};
