#pragma once
// Text helpers of the XML state form: numbers in the "C" form whatever the process locale, and a
// nesting bound that keeps hostile documents away from the recursive XML parser.
#include <cstddef>
#include <string>

namespace zv {

// Room for "%f" of any double: 309 integer digits, sign, point, six decimals, terminator.
inline constexpr size_t kXmlNumberSize = 330;

// Writes v as "%f" does in the "C" locale (six decimals, no exponent, '.' as the point).
// out must hold kXmlNumberSize bytes; answers out.
const char* FormatXmlNumber(double v, char* out);

// Reads the leading number of text as "%lf" does in the "C" locale: leading white space, an
// optional sign, decimal or 0x-hexadecimal digits with '.', an exponent, inf and nan; anything
// after the number is ignored. Answers false (out untouched) when text does not start with one.
// A magnitude past the double range reads as infinity, one below it as zero.
bool ParseXmlNumber(const char* text, double* out);

// text with every byte that does not belong to a well-formed UTF-8 sequence replaced by '?'.
// The printed document declares no encoding, which the parser takes as UTF-8: a stray byte (a
// name cut inside a character, say) would otherwise make the document unreadable.
std::string WellFormedUtf8(const char* text);

// Depth past which a document is refused before it is parsed; the state document has four levels.
inline constexpr int kMaxXmlNesting = 256;

// An upper bound of the element nesting that parsing text[0 .. len) would recurse through:
// element starts outside quotes, comments and markup declarations count up, end tags and empty
// element tags count down. Answers the deepest level reached.
int XmlNestingBound(const char* text, size_t len);

}  // namespace zv
