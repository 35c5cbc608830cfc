/*
 * Describes the plug-in to the host library: who made it, which effect types it offers and how to
 * create its processes and views. The constructor sets the identity, StartGroup registers the
 * placeholder view class by name, and DeclareEffectTypes turns the channel configuration text into
 * effect types, each carrying NewPlugProcess as its creator. A count of live groups, shared by the
 * whole process, decides when the editor caches are emptied.
 */
#include "IPlugGroup.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "IGraphics.h"
#include "IPlugDigiView.h"
#include "IPlugProcess.h"
#include "PlugIdentity.h"

const OSType kEffectTypeIdTable[kEffectTypeIdCount] = {'EFN1', 'EFN2'};

namespace {

// The library's feature codes and value as the group and its types declare them; what each means
// is the library's business.
constexpr int kGroupFeatureCode = 14;
constexpr int kTypeFeatureCodesBeforeCreator[] = {8, 48, 55};
constexpr int kTypeFeatureCodeAfterCreator = 5;
constexpr int kTypeFeatureValue = 6;  // the type's answer to feature code 32
constexpr int kNoThirdStem = 0;

}  // namespace

// The match is exact, case included. "None" is a known category and gives 0, while a null text
// gives 8192 like an unknown one.
uint32_t PlugInCategoryBits(const char* category) {
  static constexpr uint32_t kUnknownCategoryBits = 8192;
  static const struct {
    const char* name;
    uint32_t bits;
  } kCategories[] = {{"None", 0},        {"EQ", 1},          {"Dynamics", 2},  {"PitchShift", 4},       {"Reverb", 8},
                     {"Delay", 16},      {"Modulation", 32}, {"Harmonic", 64}, {"NoiseReduction", 128}, {"Dither", 256},
                     {"SoundField", 512}};
  for (const auto& c : kCategories)
    if (category && std::strcmp(category, c.name) == 0) return c.bits;
  return kUnknownCategoryBits;
}

// The codes are not simply the count less one: 4 channels give 3, but 5 give 5, 7 give 8 and 8
// give 12.
int StemFormatByChannels(int channels) {
  static constexpr int kNoStem = -1;
  static constexpr int kStems[] = {kNoStem, 0, 1, 2, 3, 5, 6, 8, 12};  // by channel count 0 .. 8
  constexpr int kMaxStemChannels = static_cast<int>(sizeof kStems / sizeof kStems[0]) - 1;
  return channels >= 0 && channels <= kMaxStemChannels ? kStems[channels] : kNoStem;
}

namespace {
std::atomic<int> gLiveGroups{0};
}  // namespace

IPlugGroup::~IPlugGroup() {
  // fetch_sub returns the count before the subtraction, so 1 means that this was the last group.
  if (gLiveGroups.fetch_sub(1) != 1) return;
  BitmapCacheClear();
  FontCacheClear();
}

IPlugGroup::IPlugGroup() {
  ++gLiveGroups;
  const PlugIdentity& id = BundledPlugIdentity();
  SetMaker(id.makerName, id.makerId);
  SetProduct(id.productName, id.productVersion);
  AddFeatureCode(kGroupFeatureCode);
}

void IPlugGroup::StartGroup() {
  CEffectGroup::StartGroup();
  CViewClassRegistry::Register("IPlugDigiView", NewPlugDigiView);
}

const char* IPlugGroup::ChannelIO() const { return BundledPlugIdentity().channelIO; }

void IPlugGroup::DeclareEffectTypes() {
  const PlugIdentity& id = BundledPlugIdentity();
  const uint32_t category = PlugInCategoryBits(id.category);
  int n = 0;
  // With "2-1 3-2" the first token becomes 1 in and 1 out, stems 0 and 0, under 'EFN1'; the second
  // becomes 2 in and 2 out, stems 1 and 1, under 'EFN2'. A null text declares no type.
  for (const char* p = ChannelIO(); p;) {
    int nIn = 0, nOut = 0;
    // A token that does not give both numbers declares nothing; past the last type ID nothing more is declared.
    if (std::sscanf(p, "%d-%d", &nIn, &nOut) == 2 && n < kEffectTypeIdCount) {
      if (nIn > 1) nIn -= 1;  // the last input is the side-chain key, delivered through the link
      auto* type = new CEffectTypeRTAS(kEffectTypeIdTable[n], id.productId, category);
      type->SetTypeName(id.productName);
      type->SetFeatureValue(kTypeFeatureValue);
      type->SetStemFormats(StemFormatByChannels(nIn), StemFormatByChannels(nOut), kNoThirdStem);
      for (int code : kTypeFeatureCodesBeforeCreator) type->AddFeatureCode(code);
      type->SetProcessCreator(NewPlugProcess);
      type->AddFeatureCode(kTypeFeatureCodeAfterCreator);
      AddEffectType(type);
      // Counts declared types, not tokens, so a token that cannot be read uses up no type ID.
      ++n;
    }
    const char* blank = std::strchr(p, ' ');
    p = blank ? blank + 1 : nullptr;
  }
}

// The product ID also becomes the ID of the process's state chunk.
CEffectProcess* NewPlugProcess() { return new IPlugProcessRTAS(BundledPlugIdentity().productId); }

CPlugInView* NewPlugDigiView() { return new IPlugDigiView; }

extern "C" CEffectGroup* NewPlugGroup() { return new IPlugGroup; }
