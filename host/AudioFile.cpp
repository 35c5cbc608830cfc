/*
 * Picks the container and sample format of audio files, works out ahead whether an output will
 * fit, and streams float frames through libsndfile. PlanOutput holds the size decision, which
 * ContainerProblem turns into a message and AudioWriter::Open into the format it really opens. On
 * the reading side both ways of opening end in Accept, and Read may be called only after that has
 * succeeded. On the writing side the order is Open, any number of Write calls, then Close, which
 * completes the header.
 */
#include "AudioFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

struct ContainerEntry {
  const char* extension;
  Container container;
};
// Extensions stand in lower case without the dot, as LowerExtension returns them. The order here
// is the order KnownExtensions lists them in.
constexpr ContainerEntry kContainers[] = {
    {"wav", Container::Wav}, {"aif", Container::Aiff}, {"aiff", Container::Aiff}, {"flac", Container::Flac}};

std::string LowerExtension(const std::string& path) {
  auto dot = path.find_last_of('.');
  auto slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: "/a.b/take" has no extension, while
  // "/a.b/take.WAV" gives "wav". A name ending in a dot also gives an empty string.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

int SndContainer(Container c) {
  switch (c) {
    case Container::Wav: return SF_FORMAT_WAV;
    case Container::Aiff: return SF_FORMAT_AIFF;
    case Container::Flac: return SF_FORMAT_FLAC;
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // when a new container lacks a case.
  return SF_FORMAT_WAV;
}

int SndSubFormat(SampleFormat f) {
  switch (f) {
    case SampleFormat::Float: return SF_FORMAT_FLOAT;
    case SampleFormat::Pcm16: return SF_FORMAT_PCM_16;
    case SampleFormat::Pcm24: return SF_FORMAT_PCM_24;
  }
  return SF_FORMAT_FLOAT;
}

}  // namespace

std::optional<Container> ContainerOfPath(const std::string& path) {
  const std::string ext = LowerExtension(path);
  for (const ContainerEntry& e : kContainers)
    if (ext == e.extension) return e.container;
  return std::nullopt;
}

bool HasExtension(const std::string& path) { return !LowerExtension(path).empty(); }

std::string KnownExtensions() {
  std::string list;
  for (const ContainerEntry& e : kContainers) list += (list.empty() ? "." : ", .") + std::string(e.extension);
  return list;
}

bool Holds(Container container, SampleFormat format) {
  return !(container == Container::Flac && format == SampleFormat::Float);
}

SampleFormat DefaultFormat(Container container) {
  return Holds(container, SampleFormat::Float) ? SampleFormat::Float : SampleFormat::Pcm24;
}

bool NeedsSeekableOutput(Container container) { return container != Container::Flac; }

const char* FormatName(SampleFormat format) {
  switch (format) {
    case SampleFormat::Float: return "float";
    case SampleFormat::Pcm16: return "pcm16";
    case SampleFormat::Pcm24: return "pcm24";
  }
  return "?";
}

const char* ContainerName(Container container) {
  switch (container) {
    case Container::Wav: return "WAV";
    case Container::Aiff: return "AIFF";
    case Container::Flac: return "FLAC";
  }
  return "?";
}

namespace {

constexpr int kFlacMaxRate = 655350;  // libsndfile's FLAC writer refuses more
constexpr int kFlacMaxChannels = 8;

unsigned long long BytesPerFrame(SampleFormat format, int channels) {
  // Stereo Pcm24 takes 3 * 2 = 6 bytes a frame, stereo Float 4 * 2 = 8.
  const unsigned long long sample = format == SampleFormat::Pcm16 ? 2 : format == SampleFormat::Pcm24 ? 3 : 4;
  return sample * static_cast<unsigned long long>(channels);
}

// Frames a WAV or AIFF of this format holds within sizeLimit.
long long FramesWithin(SampleFormat format, int channels, unsigned long long sizeLimit) {
  // Keeps the unsigned subtraction below from wrapping round and the division from meeting zero
  // channels.
  if (sizeLimit <= kHeaderAllowance || channels <= 0) return 0;
  // Rounds down to whole frames. With the default limit, 4294967295 - 4096 leaves 4294963199
  // bytes, which is 536870399 frames of stereo Float, about 3.1 hours at 48000 Hz.
  return static_cast<long long>((sizeLimit - kHeaderAllowance) / BytesPerFrame(format, channels));
}

}  // namespace

OutputForm PlanOutput(Container container, SampleFormat format, int channels, long long frames,
                      unsigned long long sizeLimit) {
  // FLAC is not bound by the 32-bit size fields, so its length never matters here.
  if (container == Container::Flac) return OutputForm::Plain;
  const bool known = frames >= 0;
  // An unknown length never counts as fitting. For stereo Float, 600000000 frames exceed the
  // 536870399 allowed, so a WAV becomes Rf64 and an AIFF TooLarge; the same length in stereo Pcm16
  // fits and stays Plain.
  const bool fits = known && frames <= FramesWithin(format, channels, sizeLimit);
  if (container == Container::Wav) return fits ? OutputForm::Plain : known ? OutputForm::Rf64 : OutputForm::Rf64OrWav;
  return fits ? OutputForm::Plain : known ? OutputForm::TooLarge : OutputForm::PlainBounded;
}

std::string ContainerProblem(Container container, SampleFormat format, int sampleRate, int channels, long long frames) {
  const std::string name =
      std::string(container == Container::Aiff ? "an " : "a ") + ContainerName(container) + " file";
  // The specific reasons are tested before the general FormatFits, so the message names the limit
  // that was passed where it is known.
  if (!Holds(container, format)) return name + " cannot hold " + FormatName(format) + " samples";
  if (container == Container::Flac && sampleRate > kFlacMaxRate)
    return name + " holds at most " + std::to_string(kFlacMaxRate) + " Hz, the input runs at " +
           std::to_string(sampleRate) + " Hz";
  if (container == Container::Flac && channels > kFlacMaxChannels)
    return name + " holds at most " + std::to_string(kFlacMaxChannels) + " channels";
  if (!FormatFits(container, format, sampleRate, channels))
    return name + " cannot hold " + FormatName(format) + " samples at " + std::to_string(sampleRate) + " Hz";
  // Measured against the default size limit. An unknown length is never TooLarge, so it passes
  // here and is left to the writer's own count.
  if (PlanOutput(container, format, channels, frames) == OutputForm::TooLarge)
    return name + " holds at most 4 GB: " + std::to_string(frames) + " frames of " + std::to_string(channels) +
           "-channel " + FormatName(format) + " need " + std::to_string(BytesPerFrame(format, channels) * frames) +
           " bytes";
  return "";
}

bool FormatFits(Container container, SampleFormat format, int sampleRate, int channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SndContainer(container) | SndSubFormat(format);
  // Asks libsndfile about the combination alone; no file is opened or created.
  return sf_format_check(&info) != 0;
}

AudioReader::~AudioReader() {
  if (mFile) sf_close(mFile);
}

bool AudioReader::Open(const std::string& path, std::string* error) {
  mPath = path;
  // Reading needs mInfo zeroed beforehand, which its initialiser does; libsndfile then fills in
  // the channels, rate and length.
  mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
  // There is no handle to ask after a failed open, so the reason is fetched with a null one.
  if (!mFile) {
    *error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // A pipe's header may declare a length the stream never meant (a placeholder, say): only a
  // regular file is held to it.
  struct stat st {};
  mLengthKnown = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return Accept(error);
}

namespace {

// libsndfile's virtual I/O over a file's bytes in memory, read only.
sf_count_t MemoryLength(void* user) { return static_cast<AudioReader::MemoryView*>(user)->size; }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<AudioReader::MemoryView*>(user);
  const sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  // The offset is checked against the room on either side before it is added, so pos stays within
  // 0 to size. With size 100 and pos 40, SEEK_CUR by 60 lands on 100, the end, while by -41 it
  // answers -1 and pos does not move.
  if ((offset < 0 && -offset > base) || (offset > 0 && offset > m->size - base)) return -1;
  m->pos = base + offset;
  return m->pos;
}
sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  auto* m = static_cast<AudioReader::MemoryView*>(user);
  // Cuts a request to what is left: at pos 90 of 100, a count of 20 yields 10 bytes, and at the
  // end 0. A negative count is taken as 0.
  const sf_count_t n = std::clamp<sf_count_t>(m->size - m->pos, 0, std::max<sf_count_t>(count, 0));
  if (n > 0) std::memcpy(out, m->bytes + m->pos, static_cast<size_t>(n));
  m->pos += n;
  return n;
}
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<AudioReader::MemoryView*>(user)->pos; }

}  // namespace

bool AudioReader::OpenMemory(const void* bytes, size_t size, const std::string& name, std::string* error) {
  mPath = name;
  // The view is a member because libsndfile keeps its address and calls back with it for as long
  // as the file is open. This is one reason the reader cannot be copied.
  mMemory = {static_cast<const unsigned char*>(bytes), static_cast<sf_count_t>(size), 0};
  static SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  mFile = sf_open_virtual(&io, SFM_READ, &mInfo, &mMemory);
  if (!mFile) {
    *error = "cannot read audio file '" + name + "': " + sf_strerror(nullptr);
    return false;
  }
  mLengthKnown = true;
  return Accept(error);
}

// The common last step of both opens. A refusal leaves the handle open, and the destructor closes
// it.
bool AudioReader::Accept(std::string* error) {
  if (mInfo.channels <= 0 || mInfo.frames <= 0) {
    *error = "'" + mPath + "' holds no audio";
    return false;
  }
  // libsndfile reads a rate that is no positive finite number as 0, 1 or 67108864 Hz.
  if (mInfo.samplerate < kMinInputRate || mInfo.samplerate > kMaxInputRate) {
    *error = "'" + mPath + "' declares a sample rate of " + std::to_string(mInfo.samplerate) +
             " Hz; the supported rates are " + std::to_string(kMinInputRate) + " to " + std::to_string(kMaxInputRate) +
             " Hz";
    return false;
  }
  // This value is libsndfile's mark for a length it cannot tell, so the end of the stream is taken
  // as it comes.
  if (mInfo.frames == SF_COUNT_MAX) mLengthKnown = false;
  return true;
}

long long AudioReader::Read(float* interleaved, long long frames) {
  // Counts are in frames, not samples: the buffer must hold frames * Channels() floats.
  const sf_count_t got = sf_readf_float(mFile, interleaved, frames);
  // A short answer alone is no error, so libsndfile's state is asked as well. On an error the
  // frames just decoded are not reported.
  if (got < frames && sf_error(mFile) != SF_ERR_NO_ERROR) {
    mReadError = sf_strerror(mFile);
    return -1;
  }
  mFramesRead += got;
  // Some decoders answer short before the end: only a read that finds nothing at all ends the file.
  if (got == 0 && frames > 0 && mLengthKnown && mFramesRead < mInfo.frames) {
    // A file that declares 1000 frames but yields 600 delivers those 600 normally; the next read
    // finds nothing and answers -1 instead of 0.
    mReadError = "it ends after " + std::to_string(mFramesRead) + " of the " + std::to_string(mInfo.frames) +
                 " frames it declares";
    return -1;
  }
  return got;
}

// The result is lost here, so a caller that must know whether the header was completed calls Close
// itself.
AudioWriter::~AudioWriter() { Close(); }

bool AudioWriter::Open(int fd, const std::string& name, Container container, SampleFormat format, int sampleRate,
                       int channels, std::string* error, long long frames, unsigned long long sizeLimit) {
  mName = name;
  mError.clear();
  mInteger = format != SampleFormat::Float;
  mChannels = channels;
  mFramesLeft = -1;
  const OutputForm form = PlanOutput(container, format, channels, frames, sizeLimit);
  if (form == OutputForm::TooLarge) {
    *error = "cannot write '" + name + "': " + ContainerProblem(container, format, sampleRate, channels, frames);
    return false;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  const bool rf64 = form == OutputForm::Rf64 || form == OutputForm::Rf64OrWav;
  info.format = (rf64 ? SF_FORMAT_RF64 : SndContainer(container)) | SndSubFormat(format);
  // SF_FALSE keeps sf_close from closing the descriptor, which remains the caller's.
  mFile = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!mFile) {
    *error = "cannot write '" + name + "': " + sf_strerror(nullptr);
    return false;
  }
  // Has to be set before the first samples are written; libsndfile ignores it afterwards.
  if (form == OutputForm::Rf64OrWav) sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  // FLAC and RF64 keep -1, no limit. A plain WAV is counted too, so an input longer than announced
  // is still stopped at the limit.
  if (container != Container::Flac && !rf64) mFramesLeft = FramesWithin(format, channels, sizeLimit);
  // Without clipping, integer formats would wrap a sample above full scale round to the opposite
  // sign.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, mInteger ? SF_TRUE : SF_FALSE);
  mScratch.clear();
  return true;
}

bool AudioWriter::Write(const float* interleaved, long long frames) {
  if (mFramesLeft >= 0) {
    // A write is taken whole or refused whole: with 100 frames left, 64 pass and leave 36, and a
    // further 64 are refused with the 36 still standing.
    if (frames > mFramesLeft) {
      mError = "the output would pass the 4 GB its container can hold";
      return false;
    }
    mFramesLeft -= frames;
  }
  if (mInteger) {
    // libsndfile turns NaN into the most negative code, a full-scale click; it is written as
    // silence, through a copy only when there is one.
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(mChannels);
    const float* end = interleaved + n;
    const float* nan = std::find_if(interleaved, end, [](float v) { return std::isnan(v); });
    if (nan != end) {
      // The caller's buffer is const, so the change is made in mScratch, whose storage is reused
      // by later blocks that need it.
      mScratch.assign(interleaved, end);
      for (float& v : mScratch)
        if (std::isnan(v)) v = 0.0f;
      interleaved = mScratch.data();
    }
  }
  // A count short of frames is a failure, and Error then gives libsndfile's reason, since mError
  // is empty.
  return sf_writef_float(mFile, interleaved, frames) == frames;
}

std::string AudioWriter::Error() const { return mError.empty() ? sf_strerror(mFile) : mError; }

bool AudioWriter::Close() {
  if (!mFile) return true;
  const bool ok = sf_close(mFile) == 0;
  // Cleared so that the destructor does not close the file twice. A later call answers true
  // whatever this one found, so the first answer is the one to keep.
  mFile = nullptr;
  return ok;
}
