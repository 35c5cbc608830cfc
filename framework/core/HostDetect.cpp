#include "HostDetect.h"

#include <cstring>

#include "TextUtil.h"

namespace {

struct HostKeyword {
  const char* key;
  HostKind kind;
};

// Searched in this order: earlier key words win ("liveprofessor" before "live", "gold" before "gwvst").
constexpr HostKeyword kHostKeywords[] = {
  {"cubase", HostKind::Cubase}, {"reaper", HostKind::Reaper}, {"nuendo", HostKind::Nuendo},
  {"cakewalk", HostKind::Sonar}, {"samplitude", HostKind::Samplitude}, {"fruity", HostKind::FLStudio},
  {"liveprofessor", HostKind::LiveProfessor}, {"live", HostKind::Live}, {"melodyne", HostKind::Melodyne},
  {"vstmanlib", HostKind::VSTScanner}, {"aulab", HostKind::AULab}, {"garageband", HostKind::GarageBand},
  {"forte", HostKind::Forte}, {"chainer", HostKind::Chainer}, {"audition", HostKind::Audition},
  {"gold", HostKind::Audition}, {"orion", HostKind::Orion}, {"sawstudio", HostKind::SAWStudio},
  {"logic", HostKind::Logic}, {"digital", HostKind::DigitalPerformer}, {"audiomulch", HostKind::AudioMulch},
  {"presonus", HostKind::StudioOne}, {"vst3plugintesthost", HostKind::VST3PluginTestHost},
  {"protools", HostKind::ProTools}, {"ardour", HostKind::Ardour}, {"standalone", HostKind::Standalone},
  {"wavelab", HostKind::WaveLab}, {"reason", HostKind::Reason}, {"gwvst", HostKind::GoldWave},
  {"waveform", HostKind::Waveform}, {"bitwig studio", HostKind::Bitwig}, {"vegas", HostKind::Vegas},
  {"audacity", HostKind::Audacity}, {"acoustica", HostKind::Acoustica}, {"plugindoctor", HostKind::PluginDoctor},
  {"izotope rx", HostKind::IZotopeRX}, {"savihost", HostKind::SAVIHost},
  {"blue cat's vst host", HostKind::BlueCatVSTHost}, {"sadie", HostKind::Sadie},
  {"spectralayers", HostKind::SpectraLayers}, {"vsthost", HostKind::VSTHost},
  {"vst plugin analyser", HostKind::VSTPluginAnalyser}, {"wavosaur", HostKind::Wavosaur},
};

const char* DisplayName(HostKind kind) {
  switch (kind) {
    case HostKind::IZotopeRX: return "iZotope RX Audio Editor";
    case HostKind::BlueCatVSTHost: return "Blue Cat's VST Host";
    case HostKind::VSTPluginAnalyser: return "VST Plugin Analyser";
    case HostKind::Vegas: return "Unknown";
    default: break;
  }
  switch (kind) {
    case HostKind::Cubase: return "Cubase";
    case HostKind::Reaper: return "Reaper";
    case HostKind::Nuendo: return "Nuendo";
    case HostKind::Sonar: return "Sonar";
    case HostKind::Samplitude: return "Samplitude";
    case HostKind::FLStudio: return "FLStudio";
    case HostKind::LiveProfessor: return "LiveProfessor";
    case HostKind::Live: return "Live";
    case HostKind::Melodyne: return "Melodyne";
    case HostKind::VSTScanner: return "VSTScanner";
    case HostKind::AULab: return "AULab";
    case HostKind::GarageBand: return "GarageBand";
    case HostKind::Forte: return "Forte";
    case HostKind::Chainer: return "Chainer";
    case HostKind::Audition: return "Audition";
    case HostKind::Orion: return "Orion";
    case HostKind::SAWStudio: return "SAWStudio";
    case HostKind::Logic: return "Logic";
    case HostKind::DigitalPerformer: return "DigitalPerformer";
    case HostKind::AudioMulch: return "AudioMulch";
    case HostKind::StudioOne: return "StudioOne";
    case HostKind::VST3PluginTestHost: return "VST3PluginTestHost";
    case HostKind::ProTools: return "ProTools";
    case HostKind::Ardour: return "Ardour";
    case HostKind::Standalone: return "Standalone";
    case HostKind::WaveLab: return "WaveLab";
    case HostKind::Reason: return "Reason";
    case HostKind::GoldWave: return "GoldWave";
    case HostKind::Waveform: return "Waveform";
    case HostKind::Bitwig: return "Bitwig";
    case HostKind::Audacity: return "Audacity";
    case HostKind::Acoustica: return "Acoustica";
    case HostKind::PluginDoctor: return "PluginDoctor";
    case HostKind::SAVIHost: return "SAVIHost";
    case HostKind::Sadie: return "Sadie";
    case HostKind::SpectraLayers: return "SpectraLayers";
    case HostKind::VSTHost: return "VSTHost";
    case HostKind::Wavosaur: return "Wavosaur";
    default: return "Unknown";
  }
}

}  // namespace

void LowercaseCopy(char* dst, size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < dstSize && src[i]; ++i) {
      char c = src[i];
      dst[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  dst[i] = '\0';
}

HostKind LookupHostKind(const char* hostName) {
  char lower[256];  // longer names are searched in their first 255 characters
  LowercaseCopy(lower, sizeof lower, hostName);
  for (const HostKeyword& k : kHostKeywords)
    if (std::strstr(lower, k.key)) return k.kind;
  return HostKind::Unknown;
}

void HostKindName(HostKind kind, char* out, size_t outSize) { zv::CopyText(out, outSize, DisplayName(kind)); }

const char* PluginApiName(int api) {
  static const char* const kNames[] = {"VST2", "VST3", "AU", "RTAS", "AAX", "App"};
  return api >= 0 && api <= 5 ? kNames[api] : "";
}
