// The one state chunk: a host header of 56 bytes and the plug-in's binary state as payload.
#include <cstring>

#include "IPlugProcess.h"

namespace {

// A record whose size field leaves no room for the header or claims more than the record holds
// is refused, so nothing is ever read or written outside it.
bool RecordIsSound(const SFicPlugInChunk* chunk) {
  return chunk && chunk->capacity >= kStateChunkHeaderBytes && chunk->size >= kStateChunkHeaderBytes &&
         chunk->size <= chunk->capacity;
}

}  // namespace

int IPlugProcess::StateChunkCount(int* count) {
  if (count) *count = 1;
  return 0;
}

int IPlugProcess::StateChunkIdAt(int index, OSType* id) {
  if (index != 1 || !id) return kChunkRejected;
  *id = mChunkId;
  return 0;
}

int IPlugProcess::StateChunkByteSize(OSType id, int* size) {
  if (id != mChunkId || !size || !mOwnedPlug) return kChunkRejected;
  StateChunk image;
  if (!mOwnedPlug->WriteStateChunk(&image)) return kChunkRejected;
  *size = image.Size() + kStateChunkHeaderBytes;
  return 0;
}

int IPlugProcess::SaveStateChunk(OSType id, SFicPlugInChunk* chunk) {
  if (id != mChunkId || !chunk || !mOwnedPlug) return kChunkRejected;
  StateChunk image;
  if (!mOwnedPlug->WriteStateChunk(&image)) return kChunkRejected;
  const long long total = static_cast<long long>(image.Size()) + kStateChunkHeaderBytes;
  if (chunk->capacity < kStateChunkHeaderBytes || total > chunk->capacity) return kChunkRejected;
  chunk->size = static_cast<int32_t>(total);
  if (image.Size()) std::memcpy(chunk->Payload(), image.Data(), static_cast<size_t>(image.Size()));
  return 0;
}

int IPlugProcess::LoadStateChunk(OSType id, SFicPlugInChunk* chunk) {
  if (id != mChunkId || !RecordIsSound(chunk) || !mPlug) return kChunkRejected;
  StateChunk image;
  if (image.PutBytes(chunk->Payload(), chunk->size - kStateChunkHeaderBytes) < 0) return kChunkRejected;
  mPlug->ReadStateChunk(&image, 0);
  PushAllParamsToControls();
  IncrementChangeCount();
  return 0;
}

int IPlugProcess::MatchStateChunk(SFicPlugInChunk* chunk, bool* same) {
  if (!chunk || !same || chunk->chunkId != mChunkId || !mOwnedPlug) return kChunkRejected;
  if (!RecordIsSound(chunk)) return kChunkRejected;
  const int n = mOwnedPlug->NParams();
  const int payload = chunk->size - kStateChunkHeaderBytes;
  if (payload < 8LL * n) {
    *same = false;
    return 0;
  }
  // Copied out, so the doubles are read aligned whatever the host's record.
  StateChunk copy;
  if (copy.PutBytes(chunk->Payload(), 8 * n) < 0) return kChunkRejected;
  *same = mOwnedPlug->StateChunkMatches(reinterpret_cast<const double*>(copy.Data()), 0, n);
  return 0;
}
