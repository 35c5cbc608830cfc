#pragma once
// Small input files read whole: the state record, the --ui script, the --automation-in file. Only
// a regular file of bounded size is read, so that a folder, a device (/dev/zero) or a FIFO named
// by mistake is refused instead of read as empty or forever.
#include <cstddef>
#include <string>

// The bytes of the regular file at path, at most maxBytes of them. Throws HostFailure (Input)
// naming the file as "cannot read " + what + " 'PATH': REASON" (it cannot be opened, it is not a
// regular file, it changed while read) or as what + " 'PATH' is larger than N bytes".
std::string ReadInputFile(const std::string& path, size_t maxBytes, const std::string& what);
