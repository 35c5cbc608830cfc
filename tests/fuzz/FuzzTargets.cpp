// The registry of fuzz targets: a target is its entry point, the tokens of its format and the
// largest input worth trying; its seed corpus is tests/fuzz/corpus/<name>/.
#include "FuzzTargets.h"

namespace zvfuzz {

namespace {
constexpr size_t kMaxStateInput = 1 << 16;
constexpr size_t kMaxPngInput = 1 << 16;
}  // namespace

const std::vector<FuzzTarget>& Targets() {
  static const std::vector<FuzzTarget> targets = {
      {"xml_chunk",
       FuzzXmlChunk,
       {"<PresetXMLTree>",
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
        std::string(1, '\0')},
       kMaxStateInput},
      {"state_chunk", FuzzStateChunk, {}, kMaxStateInput},
      {"png",
       FuzzPng,
       {"IHDR", "PLTE", "tRNS", "IDAT", "IEND", "gAMA", "sBIT", "bKGD", "iCCP", "zTXt", "\x89PNG\r\n\x1a\n",
        std::string("\0\0\0\0", 4), "\xff\xff\xff\xff", std::string("\x00\x00\x40\x00", 4)},
       kMaxPngInput},
  };
  return targets;
}

}  // namespace zvfuzz
