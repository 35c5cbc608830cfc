/*
 * Recognises a host from its free-form name and gives the texts for host kinds and plug-in
 * formats. One key-word table serves both directions: recognition lower-cases the name and takes
 * the kind of the first row whose key word occurs in it, and naming takes the first row with that
 * kind. The order of the rows therefore decides both results. No state is kept between calls.
 */
#include "HostDetect.h"

#include <cstring>

#include "TextUtil.h"

namespace {

// A key must be written in lower case, because the search compares exact bytes against a
// lower-cased host name.
struct HostKeyword {
  const char* key;
  HostKind kind;
  const char* displayName;
};

// Searched in this order: earlier key words win ("liveprofessor" before "live", "gold" before
// "gwvst"). A kind's display name is that of its first row; Vegas is recognised but shown as
// "Unknown".
constexpr HostKeyword kHostKeywords[] = {
    {"cubase", HostKind::Cubase, "Cubase"},
    {"reaper", HostKind::Reaper, "Reaper"},
    {"nuendo", HostKind::Nuendo, "Nuendo"},
    {"cakewalk", HostKind::Sonar, "Sonar"},
    {"samplitude", HostKind::Samplitude, "Samplitude"},
    {"fruity", HostKind::FLStudio, "FLStudio"},
    {"liveprofessor", HostKind::LiveProfessor, "LiveProfessor"},
    {"live", HostKind::Live, "Live"},
    {"melodyne", HostKind::Melodyne, "Melodyne"},
    {"vstmanlib", HostKind::VSTScanner, "VSTScanner"},
    {"aulab", HostKind::AULab, "AULab"},
    {"garageband", HostKind::GarageBand, "GarageBand"},
    {"forte", HostKind::Forte, "Forte"},
    {"chainer", HostKind::Chainer, "Chainer"},
    {"audition", HostKind::Audition, "Audition"},
    {"gold", HostKind::Audition, "Audition"},
    {"orion", HostKind::Orion, "Orion"},
    {"sawstudio", HostKind::SAWStudio, "SAWStudio"},
    {"logic", HostKind::Logic, "Logic"},
    {"digital", HostKind::DigitalPerformer, "DigitalPerformer"},
    {"audiomulch", HostKind::AudioMulch, "AudioMulch"},
    {"presonus", HostKind::StudioOne, "StudioOne"},
    {"vst3plugintesthost", HostKind::VST3PluginTestHost, "VST3PluginTestHost"},
    {"protools", HostKind::ProTools, "ProTools"},
    {"ardour", HostKind::Ardour, "Ardour"},
    {"standalone", HostKind::Standalone, "Standalone"},
    {"wavelab", HostKind::WaveLab, "WaveLab"},
    {"reason", HostKind::Reason, "Reason"},
    {"gwvst", HostKind::GoldWave, "GoldWave"},
    {"waveform", HostKind::Waveform, "Waveform"},
    {"bitwig studio", HostKind::Bitwig, "Bitwig"},
    {"vegas", HostKind::Vegas, "Unknown"},
    {"audacity", HostKind::Audacity, "Audacity"},
    {"acoustica", HostKind::Acoustica, "Acoustica"},
    {"plugindoctor", HostKind::PluginDoctor, "PluginDoctor"},
    {"izotope rx", HostKind::IZotopeRX, "iZotope RX Audio Editor"},
    {"savihost", HostKind::SAVIHost, "SAVIHost"},
    {"blue cat's vst host", HostKind::BlueCatVSTHost, "Blue Cat's VST Host"},
    {"sadie", HostKind::Sadie, "Sadie"},
    {"spectralayers", HostKind::SpectraLayers, "SpectraLayers"},
    {"vsthost", HostKind::VSTHost, "VSTHost"},
    {"vst plugin analyser", HostKind::VSTPluginAnalyser, "VST Plugin Analyser"},
    {"wavosaur", HostKind::Wavosaur, "Wavosaur"},
};

// Kinds without a row, such as Undetected, fall through to "Unknown".
const char* DisplayName(HostKind kind) {
  for (const HostKeyword& k : kHostKeywords)
    if (k.kind == kind) return k.displayName;
  return "Unknown";
}

}  // namespace

// A null src gives an empty string. Only A..Z change, whatever the locale, so the bytes of
// multi-byte characters pass through intact.
void LowercaseCopy(char* dst, size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return;
  size_t i = 0;
  // The bound keeps one byte for the terminator: with dstSize 4, "Cubase" becomes "cub".
  if (src)
    for (; i + 1 < dstSize && src[i]; ++i) {
      char c = src[i];
      dst[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  dst[i] = '\0';
}

// The key word may stand anywhere, so a version or path around it does no harm. A null name is
// searched as an empty string and gives Unknown, as no key is empty.
HostKind LookupHostKind(const char* hostName) {
  char lower[256];  // longer names are searched in their first 255 characters
  LowercaseCopy(lower, sizeof lower, hostName);
  for (const HostKeyword& k : kHostKeywords)
    if (std::strstr(lower, k.key)) return k.kind;
  return HostKind::Unknown;
}

void HostKindName(HostKind kind, char* out, size_t outSize) { zv::CopyText(out, outSize, DisplayName(kind)); }

// The texts are static, so the pointer stays valid. 1 gives "VST3"; a number outside the table,
// such as -1 or 6, gives an empty text.
const char* PluginApiName(int api) {
  static const char* const kNames[] = {"VST2", "VST3", "AU", "RTAS", "AAX", "App"};  // by PluginApi
  // Taken from the table, so the range check follows when a name is added.
  constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  return api >= 0 && api < kCount ? kNames[api] : "";
}
