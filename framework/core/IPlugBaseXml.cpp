// The XML form of the plug-in object's state and the preset files, on TinyXML.
//
// Every read is all or nothing: a document is examined completely, and only when every check
// passed are its values, its preset name and its data applied. Numbers never go through the
// locale-dependent printf and scanf families; files are replaced only by a rename.
#include <sys/stat.h>
#include <unistd.h>

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "IPlugBase.h"
#include "TextUtil.h"
#include "XmlText.h"

namespace {

constexpr const char* kRootTag = "PresetXMLTree";
constexpr const char* kVendorTag = "PluginVendor";
constexpr const char* kNameTag = "PluginName";
constexpr const char* kVersionTag = "PluginVersion";
constexpr const char* kDataTag = "Data";
constexpr const char* kPresetTag = "Preset";
constexpr const char* kParameterTag = "Parameter";
constexpr const char* kParamTag = "Param";
constexpr const char* kNameAttr = "name";
constexpr const char* kValueAttr = "val";
constexpr const char* kIndent = "    ";
constexpr const char* kLineBreak = "\n";
constexpr int kLengthFieldSize = 4;

const char* TextOf(const WDL_String* s) { return s ? s->Get() : ""; }

std::string JoinPath(const WDL_String* path, const WDL_String* folder, const WDL_String* fileName) {
  return std::string(TextOf(path)) + TextOf(folder) + TextOf(fileName);
}

// The text of an element's first child; an element without text has the empty text.
std::string ElementText(const TiXmlElement* e) {
  const char* t = e ? e->GetText() : nullptr;
  return t ? t : "";
}

// Whether a text read from a document is the expected one, as it stands or as it was written.
bool SameText(const std::string& read, const char* expected) {
  if (!expected) expected = "";
  return read == expected || read == zv::WellFormedUtf8(expected);
}

const TiXmlElement* ChildElementNamed(const TiXmlNode* parent, const char* name) {
  const TiXmlNode* n = parent ? parent->FirstChild(name) : nullptr;
  return n ? n->ToElement() : nullptr;
}

// ---------------------------------------------------------------- writing

struct DocumentTexts {
  const char* vendor;
  const char* pluginName;
  const char* pluginVersion;
  const char* data;  // null: no Data element
  const char* presetName;
};

void AddTextElement(TiXmlElement* root, const char* tag, const char* text) {
  auto* e = new TiXmlElement(tag);
  e->LinkEndChild(new TiXmlText(zv::WellFormedUtf8(text)));
  root->LinkEndChild(e);
}

// Builds the preset document; values null takes every parameter's current value.
void BuildDocument(TiXmlDocument& doc, const DocumentTexts& texts, IPlugBase& plug, const double* values,
                   bool onlyRestorable, const char* traceName) {
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto* root = new TiXmlElement(kRootTag);
  root->SetAttribute("version", "1");
  doc.LinkEndChild(root);
  AddTextElement(root, kVendorTag, texts.vendor);
  AddTextElement(root, kNameTag, texts.pluginName);
  AddTextElement(root, kVersionTag, texts.pluginVersion);
  if (texts.data) AddTextElement(root, kDataTag, texts.data);
  auto* preset = new TiXmlElement(kPresetTag);
  preset->SetAttribute(kNameAttr, zv::WellFormedUtf8(texts.presetName));
  root->LinkEndChild(preset);
  auto* parameter = new TiXmlElement(kParameterTag);
  preset->LinkEndChild(parameter);
  char number[zv::kXmlNumberSize];
  for (int i = 0, n = plug.NParams(); i < n; ++i) {
    const IParam* p = plug.GetParam(i);
    if (onlyRestorable && !p->Restorable()) continue;
    const double v = values ? values[i] : p->Value();
    if (traceName) EmitTrace(traceName, "%d %s %f", i, p->ParamName(), p->Value());
    auto* param = new TiXmlElement(kParamTag);
    param->SetAttribute(kNameAttr, zv::WellFormedUtf8(p->ParamName()));
    param->SetAttribute(kValueAttr, zv::FormatXmlNumber(v, number));
    parameter->LinkEndChild(param);
  }
}

// Appends the chunk form of the printed document; the chunk is left as it was on failure.
bool AppendPrinted(const TiXmlDocument& doc, StateChunk* chunk) {
  TiXmlPrinter printer;
  printer.SetIndent(kIndent);
  printer.SetLineBreak(kLineBreak);
  doc.Accept(&printer);
  const size_t length = printer.Size();
  const int before = chunk->Size();
  if (length == 0 || length > static_cast<size_t>(INT_MAX - kLengthFieldSize - before)) return false;
  if (chunk->PutInt32(static_cast<int32_t>(length)) < 0 ||
      chunk->PutBytes(printer.CStr(), static_cast<int>(length)) < 0) {
    chunk->Resize(before);
    return false;
  }
  return true;
}

// Saves the document as TinyXML prints it to a file, replacing path only when the whole text
// is written (see FileReplace.h for what the replacement keeps). False with the reason in *error.
bool SaveDocumentReplacing(const TiXmlDocument& doc, const std::string& path, std::string* error) {
  char* text = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&text, &size);
  if (!memory) {
    *error = std::strerror(errno);
    return false;
  }
  const bool printed = doc.SaveFile(memory);
  const bool closed = std::fclose(memory) == 0;
  const std::string bytes = text ? std::string(text, size) : std::string();
  std::free(text);
  if (!printed || !closed) {
    *error = "the document could not be printed";
    return false;
  }
  zv::ReplaceRules rules;
  rules.refuseProtected = true;
  rules.inPlace = true;
  return zv::ReplaceFile(path, bytes.data(), bytes.size(), rules, error);
}

// ---------------------------------------------------------------- reading

// TinyXML steps over a UTF-8 character by its lead byte's length without looking for the end
// of the text: a text that ends in a lead byte would have it read up to three bytes past the
// terminator. Those bytes are zeros of our own, on which every loop of the parser stops.
constexpr size_t kUtf8StepPadding = 4;

// How element texts are read. TinyXML by default condenses their white space (drops it at both
// ends, makes every run one space); kept, a text reads exactly as it was printed.
enum class WhiteSpace { kCondensed, kKept };

// TinyXML holds its white-space mode in one static of the library: parses are serialised, so
// that one parse's mode never applies to another's.
std::mutex gParseMutex;

// Parses text, refusing nesting deep enough to exhaust the recursive parser's stack.
bool ParseText(TiXmlDocument& doc, const std::string& text, WhiteSpace whiteSpace = WhiteSpace::kCondensed) {
  if (text.empty() || zv::XmlNestingBound(text.data(), text.size()) > zv::kMaxXmlNesting) return false;
  std::string padded;
  padded.reserve(text.size() + kUtf8StepPadding);
  padded.append(text).append(kUtf8StepPadding, '\0');
  const std::lock_guard<std::mutex> lock(gParseMutex);
  const bool before = TiXmlBase::IsWhiteSpaceCondensed();
  TiXmlBase::SetCondenseWhiteSpace(whiteSpace == WhiteSpace::kCondensed);
  doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  TiXmlBase::SetCondenseWhiteSpace(before);
  return !doc.Error();
}

// Far past any preset document, whose parameters take a line each: a larger file is no preset and
// is not read into memory (three times, as raw bytes, text and padded text).
constexpr off_t kMaxPresetFileBytes = 16 << 20;

// Reads a file whole as TinyXML's own loader does (line ends made "\n").
bool LoadText(const std::string& path, std::string* text) {
  if (path.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Only a regular file, read to its size: a device or a pipe named as a preset never ends.
  struct stat st;
  std::string raw;
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxPresetFileBytes;
  if (ok) {
    try {
      raw.resize(static_cast<size_t>(st.st_size));
      ok = std::fread(raw.data(), 1, raw.size(), f) == raw.size();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::fclose(f);
  if (!ok) return false;
  text->clear();
  text->reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      *text += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      *text += raw[i];
    }
  }
  return true;
}

struct ParamEntry {
  bool hasName;
  std::string name;
  double value;
};

// What a document holds, once every check of its structure passed.
struct PresetDocument {
  bool hasData = false;
  std::string data;
  std::string presetName;
  std::vector<ParamEntry> params;
};

bool IsAllWhiteSpace(const char* text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (!std::strchr(" \t\n\r\v\f", *text)) return false;
  return true;
}

// Whether the root names this vendor and plug-in. As files were always read, a text condensed
// by the parser matches; with its white space kept, a text matches as it was written, and an
// element without text matches a name of white space only (TinyXML keeps no blank text).
bool IdentityMatches(const TiXmlElement* root, const char* vendor, const char* pluginName, WhiteSpace whiteSpace) {
  for (const auto& [tag, expected] : {std::pair{kVendorTag, vendor}, std::pair{kNameTag, pluginName}}) {
    const TiXmlElement* e = ChildElementNamed(root, tag);
    if (!e) return false;
    const std::string text = ElementText(e);
    if (SameText(text, expected)) continue;
    if (whiteSpace == WhiteSpace::kKept && text.empty() && expected && IsAllWhiteSpace(expected)) continue;
    return false;
  }
  return true;
}

// Parses text and checks it as a document of the expected vendor and plug-in name, then gathers
// its preset name, data and Param elements; false at the first failed check.
bool ReadDocument(const std::string& text, const char* vendor, const char* pluginName, PresetDocument* out) {
  TiXmlDocument doc;
  if (!ParseText(doc, text)) return false;
  const TiXmlElement* root = doc.FirstChildElement(kRootTag);
  if (!root) return false;
  if (!IdentityMatches(root, vendor, pluginName, WhiteSpace::kCondensed)) {
    TiXmlDocument exact;
    if (!ParseText(exact, text, WhiteSpace::kKept) ||
        !IdentityMatches(exact.FirstChildElement(kRootTag), vendor, pluginName, WhiteSpace::kKept))
      return false;
  }
  if (!ChildElementNamed(root, kVersionTag)) return false;
  if (const TiXmlElement* data = ChildElementNamed(root, kDataTag)) {
    out->hasData = true;
    out->data = ElementText(data);
  }
  const TiXmlElement* preset = ChildElementNamed(root, kPresetTag);
  const TiXmlAttribute* first = preset ? preset->FirstAttribute() : nullptr;
  if (!first || std::strcmp(first->Name(), kNameAttr) != 0) return false;
  out->presetName = first->Value();
  const TiXmlNode* parameter = preset->FirstChild(kParameterTag);
  if (!parameter || !parameter->FirstChild() || !parameter->FirstChild()->ToElement()) return false;
  for (const TiXmlElement* p = parameter->FirstChildElement(); p; p = p->NextSiblingElement()) {
    if (std::strcmp(p->Value(), kParamTag) != 0) return false;
    const char* name = p->Attribute(kNameAttr);
    double v = 0.0;
    if (!zv::ParseXmlNumber(p->Attribute(kValueAttr), &v)) v = 0.0;
    out->params.push_back({name != nullptr, name ? name : "", v});
  }
  return true;
}

// The lowest index whose parameter bears exactly this name, or -1.
int FindParam(const IPlugBase& plug, const std::string& name) {
  for (int i = 0, n = plug.NParams(); i < n; ++i)
    if (SameText(name, plug.GetParam(i)->ParamName())) return i;
  return -1;
}

struct ValueChange {
  int paramIdx;
  double value;
};

// Whether a Param whose name attribute is empty names a parameter (one whose name is empty).
enum class EmptyName { kPassedOver, kMatched };

// The stores a document asks for: Params without a name or naming no parameter are passed over,
// and so are parameters that a selective restore may not set.
std::vector<ValueChange> ChangesOf(const IPlugBase& plug, const PresetDocument& doc, bool onlyRestorable,
                                   EmptyName emptyName = EmptyName::kPassedOver) {
  std::vector<ValueChange> changes;
  for (const ParamEntry& e : doc.params) {
    if (!e.hasName || (e.name.empty() && emptyName == EmptyName::kPassedOver)) continue;
    const int idx = FindParam(plug, e.name);
    if (idx < 0 || (onlyRestorable && !plug.GetParam(idx)->Restorable())) continue;
    changes.push_back({idx, e.value});
  }
  return changes;
}

// Loads the file at path and reads it as a document of this vendor and plug-in.
bool ReadPresetFile(const std::string& path, const char* vendor, const char* pluginName, PresetDocument* out) {
  std::string text;
  return LoadText(path, &text) && ReadDocument(text, vendor, pluginName, out);
}

}  // namespace

bool IPlugBase::SerializePresetParam2XMLString(const double* values, StateChunk* chunk, const char* presetName) {
  if (!values || !chunk) return false;
  TiXmlDocument doc;
  BuildDocument(doc, {mXmlVendor.Get(), mXmlPluginName.Get(), mXmlPluginVersion.Get(), nullptr, presetName}, *this,
                values, false, "SerializePresetParam2XMLString");
  return AppendPrinted(doc, chunk);
}

bool IPlugBase::SerializeParams2XMLString(StateChunk* chunk) {
  if (!chunk) return false;
  const PresetRecord* first = GetPreset(0);
  TiXmlDocument doc;
  BuildDocument(doc,
                {mXmlVendor.Get(), mXmlPluginName.Get(), mXmlPluginVersion.Get(), nullptr, first ? first->mName : ""},
                *this, nullptr, false, "SerializeParams2XMLString");
  return AppendPrinted(doc, chunk);
}

int IPlugBase::UnSerializeXMLString2Params(const StateChunk* chunk, int startPos, bool onlyRestorable) {
  int32_t length = 0;
  if (!chunk || startPos < 0 || chunk->GetInt32(&length, startPos) < 0 || length <= 0) return 0;
  // In 64 bits: a length that runs past the chunk is refused, never read.
  const long long end = static_cast<long long>(startPos) + kLengthFieldSize + length;
  if (end > chunk->Size()) return 0;
  const char* bytes = reinterpret_cast<const char*>(chunk->Data()) + startPos + kLengthFieldSize;
  const std::string text(bytes, strnlen(bytes, static_cast<size_t>(length)));

  PresetDocument read;
  if (!ReadDocument(text, mXmlVendor.Get(), mXmlPluginName.Get(), &read)) return 0;

  for (const ValueChange& c : ChangesOf(*this, read, onlyRestorable)) {
    IParam* p = GetParam(c.paramIdx);
    EmitTrace("UnSerializeXMLString2Params", "%d %s %f", c.paramIdx, p->ParamName(), p->Value());
    p->StorePlain(c.value);
  }
  if (PresetRecord* first = GetPreset(0)) zv::CopyText(first->mName, read.presetName.c_str());
  if (!mQuietRestore)
    for (int i = 0; i < NParams(); ++i) HandleParamChange(i);
  return static_cast<int>(end);
}

bool IPlugBase::SavePresetFile(const WDL_String* vendor, const WDL_String* pluginName, const WDL_String* pluginVersion,
                               WDL_String* path, const WDL_String* folder, const WDL_String* fileName,
                               WDL_String* presetName, bool onlyRestorable, bool withData, const WDL_String* data) {
  const std::string fullPath = JoinPath(path, folder, fileName);
  if (path) path->Set(fullPath.c_str());
  WDL_String ownName;
  if (!presetName) presetName = &ownName;
  if (presetName->GetLength() == 0) {
    const PresetRecord* current = GetPreset(mCurrentPresetIdx);
    presetName->Set(current ? current->mName : "");
  }
  TiXmlDocument doc;
  BuildDocument(
      doc,
      {TextOf(vendor), TextOf(pluginName), TextOf(pluginVersion), withData ? TextOf(data) : nullptr, presetName->Get()},
      *this, nullptr, onlyRestorable, nullptr);
  std::string error;
  const bool saved = SaveDocumentReplacing(doc, fullPath, &error);
  mPresetFileError.Set(saved ? "" : ("cannot save the preset file '" + fullPath + "': " + error).c_str());
  return saved;
}

bool IPlugBase::ProbePresetFile(const WDL_String*, const WDL_String*, const WDL_String*, const WDL_String* path,
                                const WDL_String* folder, const WDL_String* fileName) {
  std::string text;
  TiXmlDocument doc;
  return LoadText(JoinPath(path, folder, fileName), &text) && ParseText(doc, text);
}

bool IPlugBase::LoadPresetFile(const WDL_String* vendor, const WDL_String* pluginName, const WDL_String*,
                               const WDL_String* path, const WDL_String* folder, const WDL_String* fileName,
                               WDL_String* presetName, bool onlyRestorable, bool withData, WDL_String* data) {
  PresetDocument read;
  if (!ReadPresetFile(JoinPath(path, folder, fileName), TextOf(vendor), TextOf(pluginName), &read)) return false;
  for (const ValueChange& c : ChangesOf(*this, read, onlyRestorable)) GetParam(c.paramIdx)->StorePlain(c.value);
  if (withData && read.hasData && data) data->Set(read.data.c_str());
  if (presetName) presetName->Set(read.presetName.c_str());
  return true;
}

bool IPlugBase::LoadPresetFileIntoPreset(const WDL_String* vendor, const WDL_String* pluginName, const WDL_String*,
                                         PresetRecord* record, const WDL_String* path, const WDL_String* folder,
                                         const WDL_String* fileName, bool onlyRestorable) {
  if (!record) return false;
  PresetDocument read;
  if (!ReadPresetFile(JoinPath(path, folder, fileName), TextOf(vendor), TextOf(pluginName), &read)) return false;
  std::vector<double> values(static_cast<size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i) values[static_cast<size_t>(i)] = GetParam(i)->Default();
  // Unlike a restore, an empty name is a name here, and the record takes values unclamped.
  for (const ValueChange& c : ChangesOf(*this, read, onlyRestorable, EmptyName::kMatched))
    values[static_cast<size_t>(c.paramIdx)] = c.value;
  StorePresetValues(record, read.presetName.c_str(), values.data());
  return true;
}
