#pragma once
// Audio files streamed through libsndfile: a reader and a writer that move interleaved float frames
// in pieces, so nothing here holds a buffer proportional to the file's length. Each object is used
// by one thread at a time; none of them throws (they answer false or a negative count with a
// message).
#include <sndfile.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum class SampleFormat { Float, Pcm16, Pcm24 };
enum class Container { Wav, Aiff, Flac };

// The container an output path names by its extension (case-insensitive), if it is a known one.
std::optional<Container> ContainerOfPath(const std::string& path);
// Whether the path's last name has an extension at all.
bool HasExtension(const std::string& path);
// The known output extensions, for messages: ".wav, .aif, .aiff, .flac".
std::string KnownExtensions();
// Whether the container can hold the sample format (FLAC holds no float).
bool Holds(Container container, SampleFormat format);
// The format an output gets when none is asked for: float, or pcm24 for a container without float.
SampleFormat DefaultFormat(Container container);
// Whether writing the container needs a seekable output (its header is completed at the end).
bool NeedsSeekableOutput(Container container);
const char* FormatName(SampleFormat format);
const char* ContainerName(Container container);

// The sample rates an input may have: anything else (a header whose rate is zero, not a number
// or absurd) is refused rather than rendered at a rate the file does not mean.
inline constexpr int kMinInputRate = 1000;
inline constexpr int kMaxInputRate = 768000;

class AudioReader {
public:
  AudioReader() = default;
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;
  ~AudioReader();

  // False with a message when the file cannot be opened, declares no audio or a rate outside
  // kMinInputRate .. kMaxInputRate.
  bool Open(const std::string& path, std::string* error);
  // The same for a file's bytes in memory, which must outlive the reader; name is for messages.
  bool OpenMemory(const void* bytes, size_t size, const std::string& name, std::string* error);
  int Channels() const { return mInfo.channels; }
  int SampleRate() const { return mInfo.samplerate; }
  long long Frames() const { return mInfo.frames; }  // as the file declares them
  const std::string& Path() const { return mPath; }
  // Reads up to frames interleaved frames: the count read, 0 at the end, -1 on a read error. A
  // file of known length ends only after every frame it declares: decoding fewer (a file cut
  // short, a header that claims more) is a read error where the samples run out.
  long long Read(float* interleaved, long long frames);
  // Why the last Read answered -1.
  const std::string& ReadError() const { return mReadError; }

  // Where libsndfile's virtual I/O stands in the bytes given to OpenMemory.
  struct MemoryView {
    const unsigned char* bytes = nullptr;
    sf_count_t size = 0, pos = 0;
  };

private:
  bool Accept(std::string* error);

  SNDFILE* mFile = nullptr;
  SF_INFO mInfo{};
  std::string mPath;
  MemoryView mMemory;
  bool mLengthKnown = false;  // a regular file or memory: its declared length is the length
  long long mFramesRead = 0;
  std::string mReadError;
};

// WAV and AIFF count their sizes in 32 bits: a file holds at most this many bytes, header included.
inline constexpr unsigned long long kContainerSizeLimit = 0xFFFFFFFFull;
// Room kept for the header and the chunks libsndfile writes around the samples.
inline constexpr unsigned long long kHeaderAllowance = 4096;
// An output whose length is not known ahead (its input is a stream).
inline constexpr long long kUnknownFrames = -1;

// How an output of a container is written so that its header holds its size:
// Plain: the container as it is, known to fit; Rf64: a WAV too large for its size fields, as RF64;
// Rf64OrWav: a WAV of unknown length, as RF64 that becomes a WAV at the end when it fits;
// PlainBounded: an AIFF of unknown length, refused at the write that would pass the limit;
// TooLarge: more than the container can hold.
enum class OutputForm { Plain, Rf64, Rf64OrWav, PlainBounded, TooLarge };
OutputForm PlanOutput(Container container, SampleFormat format, int channels, long long frames,
                      unsigned long long sizeLimit = kContainerSizeLimit);
// Why the container cannot hold this output (empty when it can): the sample format, the rate and
// channels libsndfile writes for it (FLAC: at most 655350 Hz and 8 channels), or the size.
std::string ContainerProblem(Container container, SampleFormat format, int sampleRate, int channels, long long frames);

class AudioWriter {
public:
  AudioWriter() = default;
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;
  ~AudioWriter();

  // Starts the audio on an open descriptor (which stays the caller's); name is for messages;
  // frames is the length to come (kUnknownFrames when not known), which picks the form
  // (PlanOutput with sizeLimit). Float output keeps gain above full scale; the integer formats
  // clip it to their extreme codes, sign kept, and write NaN as silence.
  bool Open(int fd, const std::string& name, Container container, SampleFormat format, int sampleRate, int channels,
            std::string* error, long long frames = kUnknownFrames, unsigned long long sizeLimit = kContainerSizeLimit);
  // False at a write that would pass the container's size limit, with nothing of it written.
  bool Write(const float* interleaved, long long frames);
  // Completes the header; false when that fails. Idempotent.
  bool Close();
  const std::string& Name() const { return mName; }
  // libsndfile's account of the last failure.
  std::string Error() const;

private:
  SNDFILE* mFile = nullptr;
  std::string mName;
  std::string mError;     // our own account of the last failure, before libsndfile's
  bool mInteger = false;  // an integer sample format
  int mChannels = 0;
  long long mFramesLeft = -1;   // frames the size limit still allows; -1 for no limit
  std::vector<float> mScratch;  // a copy with NaN made silence, for the integer formats
};

// Whether libsndfile can write this container, format, rate and channel count (checked up front).
bool FormatFits(Container container, SampleFormat format, int sampleRate, int channels);
