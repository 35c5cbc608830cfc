#pragma once
// A test plug-in with the XML state form switched on and identity texts of its own.
#include <string>

#include "TestPlug.h"
#include "TextUtil.h"

class XmlPlug : public TestPlug {
public:
  explicit XmlPlug(int nParams = 4, int nPresets = 2, const char* vendor = "Kestravone", const char* name = "XmlPlug",
                   const char* version = "1.0.18")
      : TestPlug(nParams, "2-2", nPresets) {
    mUseXmlState = true;
    mXmlVendor.Set(vendor);
    mXmlPluginName.Set(name);
    mXmlPluginVersion.Set(version);
  }
  using IPlugBase::mCurrentPresetIdx;
  using IPlugBase::mXmlPluginName;
  using IPlugBase::mXmlPluginVersion;
  using IPlugBase::mXmlVendor;

  int ChangeCount() const {
    int n = 0;
    for (auto& c : calls) n += c.what == "change";
    return n;
  }
};

// Parameters of every kind that a definer makes, plus one left undefined (kind None).
inline void DefineKinds(IPlugBase& plug) {
  plug.GetParam(0)->DefineDouble("Gain", -18.0, -60.0, 0.0, 0.1, "dB");
  plug.GetParam(1)->DefineInt("Count", 3, 0, 10);
  plug.GetParam(2)->DefineEnum("Mode", 1, 3);
  // parameter 3 stays undefined: kind None, range 0 .. 1, empty name
}

// The chunk form of an arbitrary text: [int32 length][text].
inline StateChunk ChunkOfText(const std::string& text, int prefix = 0) {
  StateChunk c;
  for (int i = 0; i < prefix; ++i) c.PutBytes("#", 1);
  c.PutInt32(static_cast<int32_t>(text.size()));
  c.PutBytes(text.data(), static_cast<int>(text.size()));
  return c;
}

inline std::string TextOfChunk(const StateChunk& c, int pos = 0) {
  int32_t len = 0;
  if (c.GetInt32(&len, pos) < 0) return {};
  return std::string(reinterpret_cast<const char*>(c.Data()) + pos + 4, static_cast<size_t>(len));
}
