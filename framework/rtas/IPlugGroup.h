#pragma once
// The process group: the plug-in's maker and product identity, one effect type per channel
// configuration, and the editor's placeholder view class.
#include <CEffectGroup.h>

#include <cstdint>

inline constexpr int kEffectTypeIdCount = 2;
extern const OSType kEffectTypeIdTable[kEffectTypeIdCount];

// The library's category bits of a category text; 8192 for an unknown one.
uint32_t PlugInCategoryBits(const char* category);
// The library's stem code for a channel count; -1 (no stem) outside 0..8.
int StemFormatByChannels(int channels);

class IPlugGroup : public CEffectGroup {
public:
  IPlugGroup();
  // The last group of the process going (the host closes the bundle, which it may unload next)
  // empties the editor's image and font caches: no editor is left to use them, and memory the
  // bundle's caches hold would otherwise outlive the bundle.
  ~IPlugGroup() override;
  void StartGroup() override;
  void DeclareEffectTypes() override;

protected:
  // The channel configurations to declare: the plug-in's own; a test may declare from others.
  virtual const char* ChannelIO() const;
};

CEffectProcess* NewPlugProcess();
