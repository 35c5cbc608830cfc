// Effect group and effect types: the plug-in's identity, the configurations it
// offers and the creators of their processes. The group owns its types; the
// loader owns the group (NewMachOPlugIn creates it through NewPlugGroup and
// starts it once, CloseMachOPlugIn deletes it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FicTypes.h"

class CEffectGroup;
class CEffectProcess;

using FicProcessCreator = CEffectProcess* (*)();

// Stem format codes for channel layouts.
inline constexpr int kFicStemNone = -1;
inline constexpr int kFicStemMono = 0;
inline constexpr int kFicStemStereo = 1;
inline constexpr int kFicStemLCR = 2;
inline constexpr int kFicStemQuad = 3;
inline constexpr int kFicStem5_0 = 5;
inline constexpr int kFicStem5_1 = 6;
inline constexpr int kFicStem6_1 = 8;
inline constexpr int kFicStem7_1 = 12;
// Channels of a stem format; 0 for kFicStemNone and unknown codes.
int StemFormatChannelCount(int stemCode);

class CEffectType {
public:
  // A type whose processes run off-line (kind 1).
  CEffectType(OSType typeId, OSType productId, uint32_t categoryBits);
  virtual ~CEffectType();
  CEffectType(const CEffectType&) = delete;
  CEffectType& operator=(const CEffectType&) = delete;

  OSType GetTypeID() const { return mTypeId; }
  OSType GetProductID() const { return mProductId; }
  uint32_t GetCategoryBits() const { return mCategoryBits; }
  int GetProcessKind() const { return mProcessKind; }
  CEffectGroup* GetGroup() const { return mGroup; }

  void SetTypeName(const char* name) { mName = name ? name : ""; }
  const std::string& GetTypeName() const { return mName; }
  void SetFeatureValue(int value) { mFeatureValue = value; }
  int GetFeatureValue() const { return mFeatureValue; }
  void SetStemFormats(int inputStem, int outputStem, int stemArgument);
  int GetInputStem() const { return mInputStem; }
  int GetOutputStem() const { return mOutputStem; }
  int GetStemArgument() const { return mStemArgument; }
  int GetInputChannels() const { return StemFormatChannelCount(mInputStem); }
  int GetOutputChannels() const { return StemFormatChannelCount(mOutputStem); }
  void AddFeatureCode(int code) { mFeatureCodes.push_back(code); }
  const std::vector<int>& GetFeatureCodes() const { return mFeatureCodes; }
  void SetProcessCreator(FicProcessCreator creator);
  FicProcessCreator GetProcessCreator() const { return mCreator; }
  // How many feature codes had been added when the creator was set (-1 before).
  int GetFeaturesBeforeCreator() const { return mFeaturesBeforeCreator; }

  // A new process from the creator; null without one.
  CEffectProcess* CreateProcess() const { return mCreator ? mCreator() : nullptr; }

protected:
  void SetProcessKind(int kind) { mProcessKind = kind; }

private:
  friend class CEffectGroup;
  OSType mTypeId;
  OSType mProductId;
  uint32_t mCategoryBits;
  int mProcessKind = kFicProcessKindOffline;
  CEffectGroup* mGroup = nullptr;
  std::string mName;
  int mFeatureValue = 0;
  int mInputStem = kFicStemNone;
  int mOutputStem = kFicStemNone;
  int mStemArgument = 0;
  std::vector<int> mFeatureCodes;
  FicProcessCreator mCreator = nullptr;
  int mFeaturesBeforeCreator = -1;
};

// A real-time type: its processes have kind 3.
class CEffectTypeRTAS : public CEffectType {
public:
  CEffectTypeRTAS(OSType typeId, OSType productId, uint32_t categoryBits);
};

class CEffectGroup {
public:
  CEffectGroup();
  virtual ~CEffectGroup();
  CEffectGroup(const CEffectGroup&) = delete;
  CEffectGroup& operator=(const CEffectGroup&) = delete;

  void SetMaker(const char* name, OSType makerId);
  const std::string& GetMakerName() const { return mMakerName; }
  OSType GetMakerID() const { return mMakerId; }
  void SetProduct(const char* name, int version);
  const std::string& GetProductName() const { return mProductName; }
  int GetProductVersion() const { return mProductVersion; }
  void AddFeatureCode(int code) { mFeatureCodes.push_back(code); }
  const std::vector<int>& GetFeatureCodes() const { return mFeatureCodes; }

  // Takes ownership; raises kFicBadArgument for null or a type ID already present.
  void AddEffectType(CEffectType* type);
  int GetNumEffectTypes() const { return static_cast<int>(mTypes.size()); }
  CEffectType* GetEffectType(int index) const;  // 0-based; null outside
  CEffectType* FindEffectType(OSType typeId) const;

  // The library's own start: DeclareEffectTypes, once. An override calls it first.
  virtual void StartGroup();
  virtual void DeclareEffectTypes() = 0;
  bool IsStarted() const { return mStarted; }

  // The group's event pump.
  void PumpEvents() { ++mEventPumps; }
  int GetEventPumpCount() const { return mEventPumps; }

private:
  std::string mMakerName;
  OSType mMakerId = 0;
  std::string mProductName;
  int mProductVersion = 0;
  std::vector<int> mFeatureCodes;
  std::vector<std::unique_ptr<CEffectType>> mTypes;
  bool mStarted = false;
  int mEventPumps = 0;
};

// The plug-in's group factory, defined by the plug-in; the loader calls it. C linkage, so the
// bundle's link can ask for it by its plain name.
extern "C" CEffectGroup* NewPlugGroup();

// The bundle's resource file: make it current (answers the previous one) and restore.
short UseBundleResourceFile();
void RestoreResourceFile(short previous);
short CurrentResourceFile();
