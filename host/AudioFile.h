#pragma once
// Audio files streamed through libsndfile: a reader and a writer that move interleaved float frames
// in pieces, so nothing here holds a buffer proportional to the file's length. Each object is used
// by one thread at a time; none of them throws (they answer false or a negative count with a
// message).
#include <sndfile.h>

#include <optional>
#include <string>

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

class AudioReader {
public:
  AudioReader() = default;
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;
  ~AudioReader();

  // False with a message when the file cannot be opened or declares no audio.
  bool Open(const std::string& path, std::string* error);
  int Channels() const { return mInfo.channels; }
  int SampleRate() const { return mInfo.samplerate; }
  long long Frames() const { return mInfo.frames; }  // as the file declares them
  const std::string& Path() const { return mPath; }
  // Reads up to frames interleaved frames: the count read, 0 at the end, -1 on a read error.
  long long Read(float* interleaved, long long frames);

private:
  SNDFILE* mFile = nullptr;
  SF_INFO mInfo{};
  std::string mPath;
};

class AudioWriter {
public:
  AudioWriter() = default;
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;
  ~AudioWriter();

  // Starts the audio on an open descriptor (which stays the caller's); name is for messages.
  // Float output keeps gain above full scale; the integer formats clip it, as they must.
  bool Open(int fd, const std::string& name, Container container, SampleFormat format, int sampleRate, int channels,
            std::string* error);
  bool Write(const float* interleaved, long long frames);
  // Completes the header; false when that fails. Idempotent.
  bool Close();
  const std::string& Name() const { return mName; }
  // libsndfile's account of the last failure.
  std::string Error() const;

private:
  SNDFILE* mFile = nullptr;
  std::string mName;
};

// Whether libsndfile can write this container, format, rate and channel count (checked up front).
bool FormatFits(Container container, SampleFormat format, int sampleRate, int channels);
