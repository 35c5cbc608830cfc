#pragma once
// Included by exactly one source of each sanitized program that draws text: fontconfig 2.14
// loses a few hundred bytes once while it parses its configuration files; that is its own, not
// ours, so the leak checker is told to look past it. A program that loads a bundle drawing text
// (the host program, tests of the product bundle) needs it in its own executable, where the leak
// checker looks for it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
