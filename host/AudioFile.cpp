#include "AudioFile.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string LowerExtension(const std::string& path) {
  auto dot = path.find_last_of('.');
  auto slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

bool ReadAudioFile(const std::string& path, AudioData* out, std::string* error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    *error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
    sf_close(f);
    *error = "'" + path + "' holds no audio";
    return false;
  }
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
  sf_close(f);
  if (got <= 0) {
    *error = "cannot read the samples of '" + path + "'";
    return false;
  }
  out->sampleRate = info.samplerate;
  out->frames = got;
  out->channels.assign(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(got)));
  for (sf_count_t t = 0; t < got; ++t)
    for (int c = 0; c < info.channels; ++c)
      out->channels[static_cast<size_t>(c)][static_cast<size_t>(t)] =
          interleaved[static_cast<size_t>(t) * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
  return true;
}

bool WriteAudioFile(const std::string& path, const AudioData& data, SampleFormat format, std::string* error) {
  std::string ext = LowerExtension(path);
  int container = SF_FORMAT_WAV;
  if (ext == "aif" || ext == "aiff") container = SF_FORMAT_AIFF;
  if (ext == "flac") container = SF_FORMAT_FLAC;
  int sub = format == SampleFormat::Float ? SF_FORMAT_FLOAT : format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16
                                                                                           : SF_FORMAT_PCM_24;
  SF_INFO info{};
  info.samplerate = data.sampleRate;
  info.channels = static_cast<int>(data.channels.size());
  info.format = container | sub;
  if (!sf_format_check(&info)) {
    *error = "the output format does not fit '" + path + "' (FLAC holds only pcm16 or pcm24)";
    return false;
  }
  std::string tmp = path + ".tmp-" + std::to_string(getpid());
  SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
  if (!f) {
    *error = "cannot write '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // Float output keeps gain above full scale; the integer formats clip it, as they must.
  sf_command(f, SFC_SET_CLIPPING, nullptr, format == SampleFormat::Float ? SF_FALSE : SF_TRUE);
  const size_t nCh = data.channels.size();
  std::vector<float> block(4096 * nCh);
  bool ok = true;
  for (long long start = 0; start < data.frames && ok; start += 4096) {
    long long n = std::min<long long>(4096, data.frames - start);
    for (long long t = 0; t < n; ++t)
      for (size_t c = 0; c < nCh; ++c) block[static_cast<size_t>(t) * nCh + c] = data.channels[c][static_cast<size_t>(start + t)];
    ok = sf_writef_float(f, block.data(), n) == n;
  }
  ok = sf_close(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    *error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}
