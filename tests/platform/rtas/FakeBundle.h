#pragma once
// The two halves of the small test bundle: the process (the bundle's own
// source) and the group with NewPlugGroup (a static library linking the host
// library, as the adapter is).
class CEffectProcess;
CEffectProcess* NewBundleProcess();
