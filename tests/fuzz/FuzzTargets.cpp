// The registry of fuzz targets: a target is its entry point, the tokens of its format and the
// largest input worth trying; its seed corpus is tests/fuzz/corpus/<name>/.
#include "FuzzTargets.h"

namespace zvfuzz {

namespace {
constexpr size_t kMaxStateInput = 1 << 16;
constexpr size_t kMaxPngInput = 1 << 16;
constexpr size_t kMaxTextInput = 1 << 14;
constexpr size_t kMaxAudioInput = 1 << 16;

// Tokens of the XML state document, for the chunk form and the preset files alike.
std::vector<std::string> XmlTokens() {
  return {"<PresetXMLTree>",
          "</PresetXMLTree>",
          "<PluginVendor>Kestravone</PluginVendor>",
          "<PluginName>Fuzz</PluginName>",
          "<PluginVersion/>",
          "<Preset name=\"p\">",
          "</Preset>",
          "<Parameter>",
          "</Parameter>",
          "<Param name=\"Gain\" val=\"-1.5\"/>",
          "<Param name=\"Keep\" val=\"0.25\"/>",
          " name=\"",
          " val=\"",
          "\"",
          "'",
          "<",
          ">",
          "/>",
          "</",
          "<!--",
          "-->",
          "<![CDATA[",
          "]]>",
          "<?xml version=\"1.0\" ?>",
          "&amp;",
          "&#x41;",
          "&#",
          ";",
          "nan",
          "inf",
          "1e999",
          "-0x1p3",
          "<Data>",
          "</Data>",
          "\r\n",
          std::string(1, '\0')};
}

// The XML tokens with the white space, encodings and line ends a preset file may bring along.
std::vector<std::string> PresetFileTokens() {
  std::vector<std::string> tokens = XmlTokens();
  for (const char* t : {"<PresetXMLTree version=\"1\">", "<PluginVersion>1.0.0</PluginVersion>", "&#x20;", "\r",
                        "\xef\xbb\xbf", "\xc3", "\xf0\x9f", "  ", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"})
    tokens.push_back(t);
  return tokens;
}

}  // namespace

const std::vector<FuzzTarget>& Targets() {
  static const std::vector<FuzzTarget> targets = {
      {"xml_chunk", FuzzXmlChunk, XmlTokens(), kMaxStateInput},
      {"state_chunk", FuzzStateChunk, {}, kMaxStateInput},
      {"preset_file", FuzzPresetFile, PresetFileTokens(), kMaxStateInput},
      // The record header (56 bytes: size, capacity, version, maker, product, chunk ID, type, name),
      // then one double per parameter.
      {"plugin_chunk",
       FuzzPlugInChunk,
       {"QKVD", "DVKQ", std::string("\x38\x00\x00\x00", 4), std::string("\x00\x00\xf8\x7f", 4),
        std::string("\x00\x00\xf0\x7f", 4), std::string("\x00\x00\xf0\xff", 4)},
       kMaxStateInput},
      {"ui_script",
       FuzzUiScript,
       {"press",   "drag",  "release", "click",     "move",      "wheel",    "key",        "type",       "menu",
        "cancel",  "alert", "default", "alternate", "other",     "snapshot", "shift",      "control",    "option",
        "command", "right", "space",   "return",    "backspace", "up",       "down",       "left",       " ",
        "\t",      "\n",    "\r\n",    "#",         "0/1/2",     "1e10",     "9223372036", "9223372037", "1e-400",
        "nan",     "inf",   "-0",      "0x1p3",     "100000",    "-100001",  "0.5 ",       " 12 34"},
       kMaxTextInput},
      {"automation",
       FuzzAutomation,
       {"rate 48000\n", "rate ", "touch ", "value ", "release ", "#", "\n", " ", "\t", "-", "1e999", "nan", "inf",
        "9223372036854775807", "9223372036854775808", "0.000001", "3.250000", "-0"},
       kMaxTextInput},
      {"set",
       FuzzSetting,
       {"=", "PreDelay=", "Mode=SideChain1", " ", "\t", "+", "-", ".", "e", "E", "e-400", "e400", "0x10", "nan", "inf",
        "1e308", "9"},
       kMaxTextInput},
      {"audio",
       FuzzAudio,
       {"RIFF",
        "WAVE",
        "fmt ",
        "data",
        "fact",
        "LIST",
        "RF64",
        "ds64",
        "FORM",
        "AIFF",
        "AIFC",
        "COMM",
        "SSND",
        "NONE",
        "sowt",
        "fl32",
        "fLaC",
        std::string("\x00\x00\x00\x00", 4),
        "\xff\xff\xff\xff",
        std::string("\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00", 10),
        "\x7f\xff\xc0",
        std::string("\x01\x00", 2),
        std::string("\x03\x00", 2),
        "\xff\xf8"},
       kMaxAudioInput},
      {"png",
       FuzzPng,
       {"IHDR", "PLTE", "tRNS", "IDAT", "IEND", "gAMA", "sBIT", "bKGD", "iCCP", "zTXt", "\x89PNG\r\n\x1a\n",
        std::string("\0\0\0\0", 4), "\xff\xff\xff\xff", std::string("\x00\x00\x40\x00", 4)},
       kMaxPngInput},
  };
  return targets;
}

}  // namespace zvfuzz
