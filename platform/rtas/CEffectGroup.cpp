/*
 * Records what a plug-in declares about itself: effect types are filled in with stem formats and a
 * process creator, then handed to a group that looks them up by position or type ID. StartGroup
 * triggers those declarations through the plug-in's override. The current resource file number is
 * separate, unlocked state shared by all callers.
 */
#include "CEffectGroup.h"

// The codes have gaps, so a code is no channel count: 6 gives 6 channels, but 8 gives 7 and 4
// gives 0.
int StemFormatChannelCount(int stemCode) {
  switch (stemCode) {
    case kFicStemMono: return 1;
    case kFicStemStereo: return 2;
    case kFicStemLCR: return 3;
    case kFicStemQuad: return 4;
    case kFicStem5_0: return 5;
    case kFicStem5_1: return 6;
    case kFicStem6_1: return 7;
    case kFicStem7_1: return 8;
    default: return 0;
  }
}

CEffectType::CEffectType(OSType typeId, OSType productId, uint32_t categoryBits)
    : mTypeId(typeId), mProductId(productId), mCategoryBits(categoryBits) {}

CEffectType::~CEffectType() = default;

void CEffectType::SetStemFormats(int inputStem, int outputStem, int stemArgument) {
  mInputStem = inputStem;
  mOutputStem = outputStem;
  mStemArgument = stemArgument;
}

void CEffectType::SetProcessCreator(FicProcessCreator creator) {
  mCreator = creator;
  // A snapshot: with two codes added before this call it stays 2, whatever is added later.
  mFeaturesBeforeCreator = static_cast<int>(mFeatureCodes.size());
}

CEffectTypeRTAS::CEffectTypeRTAS(OSType typeId, OSType productId, uint32_t categoryBits)
    : CEffectType(typeId, productId, categoryBits) {
  SetProcessKind(kFicProcessKindRealTime);
}

CEffectGroup::CEffectGroup() = default;
CEffectGroup::~CEffectGroup() = default;

void CEffectGroup::SetMaker(const char* name, OSType makerId) {
  mMakerName = name ? name : "";
  mMakerId = makerId;
}

void CEffectGroup::SetProduct(const char* name, int version) {
  mProductName = name ? name : "";
  mProductVersion = version;
}

void CEffectGroup::AddEffectType(CEffectType* type) {
  // Ownership is taken before the checks, so a refused type is deleted as the exception leaves;
  // the caller must not delete it again.
  std::unique_ptr<CEffectType> owned(type);
  if (!owned || FindEffectType(owned->GetTypeID())) throw HostLibraryError{kFicBadArgument};
  owned->mGroup = this;
  mTypes.push_back(std::move(owned));
}

CEffectType* CEffectGroup::GetEffectType(int index) const {
  return index >= 0 && index < GetNumEffectTypes() ? mTypes[static_cast<size_t>(index)].get() : nullptr;
}

CEffectType* CEffectGroup::FindEffectType(OSType typeId) const {
  for (const auto& type : mTypes)
    if (type->GetTypeID() == typeId) return type.get();
  return nullptr;
}

void CEffectGroup::StartGroup() {
  if (mStarted) return;
  DeclareEffectTypes();
  // Set last, so a DeclareEffectTypes that throws leaves the group unstarted.
  mStarted = true;
}

namespace {
constexpr short kBundleResourceFile = 2;
short gCurrentResourceFile = 0;
}  // namespace

// Pass the result to RestoreResourceFile, innermost pair first when nested: starting from 0, the
// first call answers 0 and a second answers 2.
short UseBundleResourceFile() {
  const short previous = gCurrentResourceFile;
  gCurrentResourceFile = kBundleResourceFile;
  return previous;
}

void RestoreResourceFile(short previous) { gCurrentResourceFile = previous; }

short CurrentResourceFile() { return gCurrentResourceFile; }
