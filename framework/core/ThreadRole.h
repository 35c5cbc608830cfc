#pragma once
// The role a thread plays for the plug-in, checked where an entry point's contract names one.
//
// The host names no thread. Its render call makes the caller the audio thread for the length of
// the call; the editor's tick thread is the background thread for its life; every other call comes
// from the host's user-interface thread. One thread may be both user-interface and audio thread in
// turn (a host that renders offline between its own events), so a check asks for a role, never for
// a particular thread. Checks run in debug builds (the sanitizer runs build Debug); a violation
// names the entry point and the role it met, and aborts.
namespace zv {

enum class ThreadRole { UserInterface, Audio, Background };

// The calling thread's role now: UserInterface unless a scope below says otherwise.
ThreadRole CurrentThreadRole();

const char* ThreadRoleName(ThreadRole role);

// The calling thread plays `role` until the scope ends, then its earlier role again.
class ScopedThreadRole {
public:
  explicit ScopedThreadRole(ThreadRole role);
  ~ScopedThreadRole();
  ScopedThreadRole(const ScopedThreadRole&) = delete;
  ScopedThreadRole& operator=(const ScopedThreadRole&) = delete;

private:
  ThreadRole mPrevious;
};

[[noreturn]] void ThreadRoleViolation(const char* where, ThreadRole expected, ThreadRole actual);

}  // namespace zv

#ifdef NDEBUG
#define ZV_EXPECT_THREAD_ROLE(role, where) ((void)0)
#else
#define ZV_EXPECT_THREAD_ROLE(role, where) \
  (zv::CurrentThreadRole() == (role) ? (void)0 : zv::ThreadRoleViolation((where), (role), zv::CurrentThreadRole()))
#endif

// The entry point that calls it expects this role; the message names the function.
#define ZV_EXPECT_USER_INTERFACE_THREAD() ZV_EXPECT_THREAD_ROLE(zv::ThreadRole::UserInterface, __PRETTY_FUNCTION__)
