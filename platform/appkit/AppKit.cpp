/*
 * Answers Cocoa-style calls with POSIX and a simulated desktop. Strings, paths and URLs are worked
 * out on plain text and come back as new shared pointers, while bundles are found by walking the
 * shared objects loaded in the process and reading the Info file beside each. Autoreleased objects
 * go on a per-thread stack of pools, whose bottom place belongs to the event loop and is drained
 * only at the end of a main-thread turn with no other pool open. Links, panels and the pointer go
 * through desktop::TheDesktop(), which supplies queued answers and keeps a record of what was
 * asked.
 */
#include "AppKit.h"

#include <dirent.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "CoreFoundation.h"
#include "Desktop.h"

// ---- Strings and paths ----
NSStringRef NSString::stringWithUTF8String(const char* text) {
  // Null text gives nil, because a std::string must not be built from a null pointer.
  return text ? std::make_shared<NSString>(text) : nullptr;
}

// The environment is read anew on each call, so a changed HOME counts from the next call on. The
// root folder is the last resort, when the account has no entry either.
std::string NSHomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// Only "~" alone or "~/" at the start is expanded; "~name/x" comes back unchanged.
NSStringRef NSString::stringByExpandingTildeInPath() const {
  if (mText == "~" || mText.rfind("~/", 0) == 0) {
    std::string home = NSHomeDirectory();
    // With a home of "/home/u/", "~/Desktop" becomes "/home/u/Desktop" without a doubled slash.
    // The size test keeps a home of "/" from becoming empty.
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    return std::make_shared<NSString>(home + mText.substr(1));
  }
  return std::make_shared<NSString>(mText);
}

// Trailing slashes are dropped before the cut, so "/a/b/" gives "/a". "/a" gives "/", and a bare
// "a" gives an empty string.
NSStringRef NSString::stringByDeletingLastPathComponent() const {
  std::string s = mText;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  const size_t slash = s.rfind('/');
  if (slash == std::string::npos) return std::make_shared<NSString>("");
  return std::make_shared<NSString>(slash == 0 ? "/" : s.substr(0, slash));
}

// "/a/b/" gives "b". Text made only of slashes shrinks to "/" and is returned as that, where the
// substring after the slash would be empty.
NSStringRef NSString::lastPathComponent() const {
  std::string s = mText;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  const size_t slash = s.rfind('/');
  return std::make_shared<NSString>(slash == std::string::npos || s == "/" ? s : s.substr(slash + 1));
}

// A dot counts only inside the last component and not as its first character: "/a/x.tar.gz" gives
// "/a/x.tar", while "/a.b/c" and "/a/.rc" stay as they are.
NSStringRef NSString::stringByDeletingPathExtension() const {
  const size_t slash = mText.rfind('/');
  const size_t dot = mText.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
      (slash != std::string::npos && dot == slash + 1))
    return std::make_shared<NSString>(mText);
  return std::make_shared<NSString>(mText.substr(0, dot));
}

// Going through lastPathComponent keeps a dot in a folder name out of it. "x.tar.gz" gives "gz";
// ".rc" and names without a dot give an empty string.
NSStringRef NSString::pathExtension() const {
  const std::string last = lastPathComponent()->str();
  const size_t dot = last.rfind('.');
  return std::make_shared<NSString>(dot == std::string::npos || dot == 0 ? "" : last.substr(dot + 1));
}

namespace {
int gApplicationLoads = 0;

// One entry stands for one release, so an object added twice is released twice.
struct PendingRelease {
  void* object;
  void (*release)(void*);
};
using PoolStack = std::vector<std::vector<PendingRelease>>;
const std::thread::id gMainThread = std::this_thread::get_id();  // the thread that loads the program

// A thread's pools: the event loop's first (on the main thread; other threads have none, and
// the first place stays empty), then the pools open now, innermost last.
PoolStack& Pools() {
  if (std::this_thread::get_id() == gMainThread) {
    static auto* pools = new PoolStack(1);  // outlives every static object that may release
    return *pools;
  }
  // The unused bottom place is kept here too, so that Depth and the size tests count the same way
  // on each thread.
  thread_local PoolStack pools(1);
  return pools;
}

// Releases what the pool at index holds, newest first; a release may autorelease again, into
// the same pool, which is then drained too.
void Drain(size_t index) {
  // The index is checked and looked up again on each round, because a release may open pools or
  // add objects and so move the vectors.
  auto& pools = Pools();
  while (index < pools.size() && !pools[index].empty()) {
    // The entry is copied and removed before its release runs; otherwise a release that
    // autoreleases again could shift it or have it released twice.
    const PendingRelease p = pools[index].back();
    pools[index].pop_back();
    p.release(p.object);
  }
}
}  // namespace
// The new pool goes on the calling thread's stack, so it must be destroyed on that same thread,
// innermost first.
NSAutoreleasePool::NSAutoreleasePool() { Pools().emplace_back(); }
NSAutoreleasePool::~NSAutoreleasePool() {
  // The pool stays on the stack while it drains, so what its releases autorelease lands in it and
  // is drained too. The size test below protects the event loop's place.
  Drain(Pools().size() - 1);
  if (Pools().size() > 1) Pools().pop_back();
}
int NSAutoreleasePool::Depth() { return static_cast<int>(Pools().size()) - 1; }
void NSAutoreleasePool::addObject(void* object, void (*release)(void*)) {
  // With null entries refused here, Drain can call release without a test.
  if (!object || !release) return;
  // A size of one means that only the bottom place exists, and no turn of the event loop drains it
  // on a secondary thread.
  if (Pools().size() == 1 && std::this_thread::get_id() != gMainThread) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", object);
    CFCrash(std::string("an object ") + address +
            " autoreleased with no pool in place on a secondary thread: it would leak");
  }
  Pools().back().push_back({object, release});
}
// The sum covers the calling thread's pools only.
int NSAutoreleasePool::PendingObjects() {
  size_t n = 0;
  for (const auto& pool : Pools()) n += pool.size();
  return static_cast<int>(n);
}
// When a turn ends while a pool is open, nothing is drained; the objects in the bottom place wait
// for a later turn.
void NSAutoreleasePool::EndEventLoopTurn() {
  if (std::this_thread::get_id() == gMainThread && Pools().size() == 1) Drain(0);
}

// ---- Events ----
namespace {
const void* (*gEventRefMaker)(NSEvent*) = nullptr;
}  // namespace
const void* NSEvent::eventRef() { return gEventRefMaker ? gEventRefMaker(this) : nullptr; }
void NSEvent::SetEventRefMaker(const void* (*maker)(NSEvent*)) { gEventRefMaker = maker; }

// Fields without an argument keep their defaults: no clicks, key code 0, empty characters and no
// Carbon event.
std::shared_ptr<NSEvent>
NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
    NSEventType type, CGPoint location, NSUInteger modifiers, double timestamp, NSInteger windowNumber,
    const void* context, short subtype, NSInteger data1, NSInteger data2) {
  auto e = std::make_shared<NSEvent>();
  e->mType = type;
  e->mLocation = location;
  e->mModifiers = modifiers;
  e->mTimestamp = timestamp;
  e->mWindowNumber = windowNumber;
  e->mContext = context;
  e->mSubtype = subtype;
  e->mData1 = data1;
  e->mData2 = data2;
  return e;
}

// ---- URLs ----
std::shared_ptr<NSURL> NSURL::URLWithString(const NSStringRef& text) {
  if (!text) return nullptr;
  // The bytes are tested unsigned, so a non-ASCII lead byte such as 0xC3 falls in the refused
  // upper range instead of turning negative.
  for (unsigned char c : text->str())
    if (c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos)
      return nullptr;
  auto url = std::make_shared<NSURL>();
  url->mText = text->str();
  url->mFile = url->mText.rfind("file://", 0) == 0;
  if (url->mFile) url->mPath = url->mText.substr(7);
  return url;
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const NSStringRef& path) {
  if (!path) return nullptr;
  // This must come before the test of the first character, which needs a text that is not empty.
  if (path->str().empty()) throw std::invalid_argument("fileURLWithPath: empty path");
  std::string p = path->str();
  if (p[0] != '/') {
    char cwd[PATH_MAX];
    p = std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + p;
  }
  auto url = std::make_shared<NSURL>();
  url->mFile = true;
  url->mPath = p;
  url->mText = "file://" + p;
  return url;
}

// ---- Bundles ----
namespace {

// The name is cut at its first dot, not its last: "lib/libx.so.1" leads to "lib/libx.Info.plist".
// A dot in first place is not cut at.
std::string InfoPathFor(const std::string& objectPath) {
  const size_t slash = objectPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : objectPath.substr(0, slash);
  std::string name = slash == std::string::npos ? objectPath : objectPath.substr(slash + 1);
  if (const size_t dot = name.find('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return dir + "/" + name + ".Info.plist";
}

// The CFBundleIdentifier of an Info file, "" when there is none.
std::string IdentifierIn(const std::string& infoPath) {
  std::ifstream in(infoPath);
  if (!in) return "";
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // This is a text search, not an XML parse: the first string element after the key is taken as
  // its value.
  const size_t key = text.find("<key>CFBundleIdentifier</key>");
  if (key == std::string::npos) return "";
  const size_t open = text.find("<string>", key);
  // A missing opening tag is carried over as npos, so the one test below covers both tags. The 8
  // used there is the length of "<string>".
  const size_t close = open == std::string::npos ? open : text.find("</string>", open);
  if (close == std::string::npos) return "";
  return text.substr(open + 8, close - open - 8);
}

// Objects without a name are passed over; the program itself is added by LoadedObjects from /proc.
// Returning 0 lets dl_iterate_phdr go on to the next object.
int CollectObject(dl_phdr_info* info, size_t, void* data) {
  auto* paths = static_cast<std::vector<std::string>*>(data);
  if (info->dlpi_name && *info->dlpi_name) paths->push_back(info->dlpi_name);
  return 0;
}

std::vector<std::string> LoadedObjects() {
  std::vector<std::string> paths;
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the path is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) paths.emplace_back(exe, static_cast<size_t>(n));
  dl_iterate_phdr(CollectObject, &paths);
  return paths;
}

// stat follows symbolic links, so a link to a regular file counts as a file.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Sub-folders of dir in name order.
std::vector<std::string> SubFolders(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) out.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting makes FindResource pick the same match on every run.
  std::sort(out.begin(), out.end());
  return out;
}

// A file directly in the folder wins over one further down. After that each sub-folder is searched
// to its full depth before the next is looked at.
std::string FindResource(const std::string& dir, const std::string& file, int depth) {
  if (IsFile(dir + "/" + file)) return dir + "/" + file;
  if (depth == 0) return "";
  for (const std::string& sub : SubFolders(dir))
    if (std::string found = FindResource(sub, file, depth - 1); !found.empty()) return found;
  return "";
}

// Levels below the resources folder: "a/b/c/d/file" is still found, one folder deeper is not. The
// limit also ends the search when a linked folder leads back to its own parent.
constexpr int kResourceSearchDepth = 4;

}  // namespace

NSBundle* NSBundle::bundleWithIdentifier(const NSStringRef& identifier) {
  // An empty identifier has to be refused, because IdentifierIn answers "" for objects without an
  // Info file and would match one of them.
  if (!identifier || identifier->str().empty()) return nullptr;
  static std::map<std::string, std::unique_ptr<NSBundle>> known;  // bundles live for the process
  // The loaded objects are listed afresh on each call, so a bundle loaded since the last call is
  // found.
  for (const std::string& path : LoadedObjects()) {
    if (IdentifierIn(InfoPathFor(path)) != identifier->str()) continue;
    // Bundles are kept by object path, so repeated calls for one object return the same pointer,
    // which callers must not delete.
    auto& slot = known[path];
    if (!slot) slot = std::make_unique<NSBundle>(identifier->str(), path);
    return slot.get();
  }
  return nullptr;
}

NSStringRef NSBundle::bundleIdentifier() const { return std::make_shared<NSString>(mIdentifier); }
NSStringRef NSBundle::bundlePath() const { return std::make_shared<NSString>(mPath); }
NSStringRef NSBundle::executablePath() const { return std::make_shared<NSString>(mPath); }
// For an object "/x/lib/P.so" this is "/x/lib/resources".
NSStringRef NSBundle::resourcePath() const {
  return std::make_shared<NSString>(NSString(mPath).stringByDeletingLastPathComponent()->str() + "/resources");
}

NSStringRef NSBundle::pathForResource_ofType(const NSStringRef& name, const NSStringRef& type) const {
  // A slash is refused because the name is one file name, looked for in each folder, and not a
  // path.
  if (!name || name->str().empty() || name->str().find('/') != std::string::npos) return nullptr;
  // "knob" with type "png" looks for "knob.png"; a nil or empty type adds no dot.
  const std::string file = name->str() + (type && !type->str().empty() ? "." + type->str() : "");
  const std::string found = FindResource(resourcePath()->str(), file, kResourceSearchDepth);
  return found.empty() ? nullptr : std::make_shared<NSString>(found);
}

std::vector<NSStringRef> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, NSSearchPathDomainMask,
                                                             bool expandTilde) {
  NSString path(directory == NSDesktopDirectory ? "~/Desktop" : "~/Library/Application Support");
  return {expandTilde ? path.stringByExpandingTildeInPath() : std::make_shared<NSString>(path)};
}

// ---- AppKit ----
bool NSApplicationLoad() {
  ++gApplicationLoads;
  return true;
}
int NSApplicationLoadCount() { return gApplicationLoads; }

NSWorkspace* NSWorkspace::sharedWorkspace() {
  static NSWorkspace workspace;
  return &workspace;
}

bool NSWorkspace::openURL(const NSURL& url) {
  desktop::Desktop& desk = desktop::TheDesktop();
  bool opened = desk.workspaceOpens;
  if (url.isFileURL()) {
    struct stat st {};
    // A file link needs both the desktop's permission and an existing path; other links depend on
    // the permission alone.
    opened = opened && stat(url.path().c_str(), &st) == 0;
  }
  desk.openedLinks.push_back({url.absoluteString(), opened});
  return opened;
}

std::shared_ptr<NSSavePanel> NSSavePanel::savePanel() { return std::make_shared<NSSavePanel>(); }
std::shared_ptr<NSOpenPanel> NSOpenPanel::openPanel() { return std::make_shared<NSOpenPanel>(); }

// No queued answer means cancelled and not answered, an empty answer means cancelled by the user,
// and a path means OK. One answer is used up per panel, and the panel is recorded in each case.
NSInteger NSSavePanel::Run(bool save, const NSStringRef& directory, const NSStringRef& file) {
  desktop::Desktop& desk = desktop::TheDesktop();
  desktop::ShownPanel shown;
  shown.save = save;
  shown.folder = directory ? directory->str() : "";
  shown.file = file ? file->str() : "";
  for (const auto& t : mTypes)
    if (t) shown.types.push_back(t->str());
  NSInteger result = NSCancelButton;
  // Cleared first, so that filename() is nil after a cancelled run instead of giving the path of
  // an earlier one.
  mChosen = nullptr;
  if (!desk.panelAnswers.empty()) {
    shown.answered = true;
    if (desk.panelAnswers.front()) {
      mChosen = std::make_shared<NSString>(*desk.panelAnswers.front());
      result = NSOKButton;
    }
    desk.panelAnswers.pop_front();
  }
  desk.shownPanels.push_back(std::move(shown));
  return result;
}

NSInteger NSSavePanel::runModalForDirectory_file(const NSStringRef& directory, const NSStringRef& file) {
  return Run(true, directory, file);
}

NSInteger NSOpenPanel::runModalForDirectory_file_types(const NSStringRef& directory, const NSStringRef& file,
                                                       std::vector<NSStringRef> types) {
  // The types given here replace those from setAllowedFileTypes, for later runs as well.
  mTypes = std::move(types);
  return Run(false, directory, file);
}

CGPoint NSEvent::mouseLocation() {
  const desktop::Desktop& d = desktop::TheDesktop();
  // The desktop counts y downwards and Cocoa upwards: with a height of 800, a pointer at y 100 is
  // reported at 700.
  return CGPointMake(d.pointerX, d.displayHeight - d.pointerY);
}
