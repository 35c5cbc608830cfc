// Foundation stand-in: strings, paths, URLs, bundles found by identifier, the
// user's folders and autorelease pools. Objects come back as shared pointers
// (the autoreleased objects of the system); a null pointer is nil.
//
// A loaded bundle is any shared object of the process (or the program itself)
// with an Info file beside it, "<name>.Info.plist", whose CFBundleIdentifier
// names it; its resources are the folder "resources" beside it, searched with
// its sub-folders in name order. The user's folders follow HOME (else the
// account's home), so a driver sets HOME to keep runs out of the real home.
#pragma once

#include <memory>
#include <string>
#include <vector>

class NSString {
public:
  NSString() = default;
  explicit NSString(std::string text) : mText(std::move(text)) {}
  static std::shared_ptr<NSString> stringWithUTF8String(const char* text);
  const char* UTF8String() const { return mText.c_str(); }
  const std::string& str() const { return mText; }
  size_t length() const { return mText.size(); }
  std::shared_ptr<NSString> stringByExpandingTildeInPath() const;
  std::shared_ptr<NSString> stringByDeletingLastPathComponent() const;
  std::shared_ptr<NSString> lastPathComponent() const;
  std::shared_ptr<NSString> stringByDeletingPathExtension() const;
  std::shared_ptr<NSString> pathExtension() const;

private:
  std::string mText;
};
using NSStringRef = std::shared_ptr<NSString>;

// Pools nest; an object autoreleased goes to the innermost one and is released when that pool
// drains (its destructor). Beneath every pool a program opens lies the event loop's own pool,
// which drains at the end of each turn of the event loop (the Cocoa stand-in ends a turn after
// every instant of timer firings). Each thread has pools of its own; a secondary thread has no
// event loop, so an object it autoreleases outside a pool of its own (a leak on the system)
// stops the process.
class NSAutoreleasePool {
public:
  NSAutoreleasePool();
  ~NSAutoreleasePool();
  NSAutoreleasePool(const NSAutoreleasePool&) = delete;
  NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
  static int Depth();  // pools open now, the event loop's not counted
  // The innermost pool takes one release of the object, made by release(object) when it drains.
  static void addObject(void* object, void (*release)(void*));
  // Objects waiting in every pool, the event loop's included.
  static int PendingObjects();
  // The end of a turn of the event loop: its pool drains. Pools still open are a fault of
  // their maker and are left alone.
  static void EndEventLoopTurn();
};

class NSURL {
public:
  // nil for nil or for text that is no URL (blanks, quotes, braces, control or non-ASCII characters).
  static std::shared_ptr<NSURL> URLWithString(const NSStringRef& text);
  // The path made absolute from the working folder. An empty path raises
  // std::invalid_argument, as the system raises its argument exception.
  static std::shared_ptr<NSURL> fileURLWithPath(const NSStringRef& path);
  const std::string& absoluteString() const { return mText; }
  bool isFileURL() const { return mFile; }
  const std::string& path() const { return mPath; }

private:
  std::string mText, mPath;
  bool mFile = false;
};
using NSURLRef = std::shared_ptr<NSURL>;

class NSBundle {
public:
  static NSBundle* bundleWithIdentifier(const NSStringRef& identifier);  // nil when none is loaded
  NSStringRef bundleIdentifier() const;
  NSStringRef bundlePath() const;
  NSStringRef executablePath() const;
  NSStringRef resourcePath() const;
  // nil when the resource is not there.
  NSStringRef pathForResource_ofType(const NSStringRef& name, const NSStringRef& type) const;

  NSBundle(std::string identifier, std::string path) : mIdentifier(std::move(identifier)), mPath(std::move(path)) {}

private:
  std::string mIdentifier, mPath;
};

enum NSSearchPathDirectory { NSDesktopDirectory = 12, NSApplicationSupportDirectory = 14 };
enum NSSearchPathDomainMask { NSUserDomainMask = 1 };
std::vector<NSStringRef> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domain, bool expandTilde);
// The home folder the paths use: HOME when set and not empty, else the account's.
std::string NSHomeDirectory();
