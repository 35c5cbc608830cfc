#pragma once
// The host program's commands, run on its main thread after the command line was parsed. Each
// answers the exit code of a success and throws HostFailure otherwise.
#include <atomic>

#include "HostOptions.h"

// Prints the plug-in's identity, effect types, host controls and state chunk.
int RunInfo(const HostOptions& o);
// Checks the files named (before the bundle is loaded), sets up the plug-in, opens the outputs,
// streams the render and only then puts the outputs in place: a failure leaves none of them.
// stop, when raised during the render, ends it with ExitCode::Interrupted; it may be null.
int RunRender(const HostOptions& o, const std::atomic<bool>* stop);
