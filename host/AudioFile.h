#pragma once
// Whole audio files in memory, one float vector per channel, through libsndfile.
#include <string>
#include <vector>

struct AudioData {
  int sampleRate = 0;
  long long frames = 0;
  std::vector<std::vector<float>> channels;
};

enum class SampleFormat { Float, Pcm16, Pcm24 };

// False with a message in error when the file cannot be read or holds no audio.
bool ReadAudioFile(const std::string& path, AudioData* out, std::string* error);
// Writes to a temporary file beside path and renames it into place, so a failure never leaves
// a damaged file under that name. The container follows the extension (.wav, .aif/.aiff, .flac).
bool WriteAudioFile(const std::string& path, const AudioData& data, SampleFormat format, std::string* error);
