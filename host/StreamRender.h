#pragma once
// The streaming render: the input (and key) read in chunks on a reader thread, rendered block by
// block on an audio thread, written in chunks on a writer thread, with bounded queues between
// them, so memory stays the same at any file length and the audio thread never does I/O, never
// allocates and takes no lock of its own. The main thread is the host's user-interface thread: it
// starts the three threads, wakes a few times per second for its observer while they run, and
// joins them (with work between blocks it renders itself, see BetweenBlocks).
//
// Work the user-interface thread must do between blocks (driving an editor, automation) belongs
// in this loop: the audio thread would hand over to the main thread after a block and wait for it,
// as it waits on a queue, never on a lock.
//
// Latency compensation without holding the file: the first `skip` rendered frames are dropped and
// `skip` frames of silence are fed after the input, so the output has the input's length. Blocks
// have the block size, but for the last one.
#include <atomic>
#include <string>

#include "AudioFile.h"
#include "HostInterface.h"

inline constexpr int kDefaultChunkFrames = 16384;

// What the host's user-interface (main) thread does between blocks: the editor's clock follows
// the rendered audio. With it the main thread renders the blocks itself (the reader and writer
// keep their threads) and, after the first block that reaches NextStopFrame, calls
// RunUntilFrame before the next block, so what it does is tied to audio time and the same on
// every run. Main thread only; RunUntilFrame must not throw.
class BetweenBlocks {
public:
  virtual ~BetweenBlocks() = default;
  // Frames of rendered audio after which the main thread wants the audio to wait; -1 for never.
  virtual long long NextStopFrame() = 0;
  // Runs what falls due up to that many rendered frames.
  virtual void RunUntilFrame(long long frames) = 0;
};

struct StreamSettings {
  int mainChannels = 2;                   // the effect's; a mono input is duplicated for two
  int block = 1024;                       // frames per render call, at most the process's block size
  long long skip = 0;                     // the latency compensated, 0 for none
  bool playing = true;                    // advance the engine's transport after each block
  int chunkFrames = kDefaultChunkFrames;  // frames per queued chunk
  // Raised (from a signal handler, say) to stop the render; seen within an observer period.
  const std::atomic<bool>* stop = nullptr;
  // Work of the main thread between blocks (the editor); null for none.
  BetweenBlocks* between = nullptr;
};

// What the main thread does while the render runs: called a few times per second and once at
// the end, never from the audio thread. framesExpected is 0 when the input's length is unknown.
class RenderObserver {
public:
  virtual ~RenderObserver() = default;
  virtual void Progress(long long framesRendered, long long framesExpected, double seconds) = 0;
};

struct RenderResult {
  long long frames = 0;  // written to the output: the input's frames
  double seconds = 0;    // wall time of the whole render, reading and writing included
};

// Renders in (and key, when not null, mixed to one channel) through the prepared process p into
// out, an opened writer of settings.mainChannels channels, and closes it. Throws HostFailure:
// Input when a file cannot be read, PlugIn when a block fails, Output when writing fails,
// Interrupted when settings.stop was raised; the threads have stopped by then. observer may be
// null.
RenderResult RenderStream(IHostProcess* p, AudioReader& in, AudioReader* key, AudioWriter& out,
                          const StreamSettings& settings, RenderObserver* observer);
