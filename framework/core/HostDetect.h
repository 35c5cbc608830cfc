#pragma once
// The host application, recognised from its name, and the plug-in format in use.
#include <cstddef>
#include <cstdint>

enum class PluginApi : int32_t { VST2 = 0, VST3 = 1, AU = 2, RTAS = 3, AAX = 4, App = 5 };

// clang-format off
enum class HostKind : int32_t {
  Undetected = -1, Unknown = 0, Reaper = 1, ProTools = 2, Cubase = 3, Nuendo = 4, Sonar = 5, Vegas = 6,
  FLStudio = 7, Samplitude = 8, Live = 9, Melodyne = 12, VSTScanner = 13, AULab = 14, Forte = 15, Chainer = 16,
  Audition = 17, Orion = 18, SAWStudio = 20, Logic = 21, GarageBand = 22, DigitalPerformer = 23,
  Standalone = 24, AudioMulch = 25, StudioOne = 26, VST3PluginTestHost = 27, Ardour = 28, WaveLab = 29,
  Reason = 30, GoldWave = 31, Waveform = 32, Bitwig = 33, Audacity = 34, Acoustica = 35, PluginDoctor = 36,
  IZotopeRX = 37, SAVIHost = 38, BlueCatVSTHost = 39, Sadie = 40, SpectraLayers = 41, VSTHost = 42,
  VSTPluginAnalyser = 43, Wavosaur = 44, LiveProfessor = 45
};
// clang-format on

inline constexpr size_t kHostNameSize = 24;

HostKind LookupHostKind(const char* hostName);
void HostKindName(HostKind kind, char* out, size_t outSize);
template <size_t N>
void HostKindName(HostKind kind, char (&out)[N]) {
  HostKindName(kind, out, N);
}
// Copies src lower-cased (A..Z only) into dst, which holds dstSize bytes; always terminated.
void LowercaseCopy(char* dst, size_t dstSize, const char* src);
const char* PluginApiName(int api);
