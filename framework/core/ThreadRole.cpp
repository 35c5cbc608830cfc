#include "ThreadRole.h"

#include <cstdio>
#include <cstdlib>

namespace zv {

namespace {
// Static TLS: the bundle that holds this is loaded and unloaded at run time, and a dynamic TLS
// block left behind by an unloaded library is one a leak checker may still try to scan.
__attribute__((tls_model("initial-exec"))) thread_local ThreadRole tRole = ThreadRole::UserInterface;
}  // namespace

ThreadRole CurrentThreadRole() { return tRole; }

const char* ThreadRoleName(ThreadRole role) {
  switch (role) {
    case ThreadRole::UserInterface: return "user-interface";
    case ThreadRole::Audio: return "audio";
    case ThreadRole::Background: return "background";
  }
  return "unknown";
}

ScopedThreadRole::ScopedThreadRole(ThreadRole role) : mPrevious(tRole) { tRole = role; }
ScopedThreadRole::~ScopedThreadRole() { tRole = mPrevious; }

void ThreadRoleViolation(const char* where, ThreadRole expected, ThreadRole actual) {
  std::fprintf(stderr, "%s: called on the %s thread, expects the %s thread\n", where, ThreadRoleName(actual),
               ThreadRoleName(expected));
  std::abort();
}

}  // namespace zv
