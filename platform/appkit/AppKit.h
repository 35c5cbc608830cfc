// AppKit stand-in: application loading for a Carbon host, the workspace that
// opens links, open and save panels answered by the desktop's user, and the
// pointer location.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics.h"
#include "Foundation.h"

typedef long NSInteger;
inline constexpr NSInteger NSCancelButton = 0;
inline constexpr NSInteger NSOKButton = 1;

bool NSApplicationLoad();
int NSApplicationLoadCount();

class NSWorkspace {
public:
  static NSWorkspace* sharedWorkspace();
  // Records the link on the desktop; a file link opens only when the file exists.
  bool openURL(const NSURL& url);
};

class NSSavePanel {
public:
  static std::shared_ptr<NSSavePanel> savePanel();
  virtual ~NSSavePanel() = default;
  void setAllowedFileTypes(std::vector<NSStringRef> types) { mTypes = std::move(types); }
  void setAllowsOtherFileTypes(bool allows) { mOtherTypes = allows; }
  // Runs modally; the desktop's next panel answer decides (none: cancelled).
  NSInteger runModalForDirectory_file(const NSStringRef& directory, const NSStringRef& file);
  NSStringRef filename() const { return mChosen; }

protected:
  NSInteger Run(bool save, const NSStringRef& directory, const NSStringRef& file);
  std::vector<NSStringRef> mTypes;
  bool mOtherTypes = true;
  NSStringRef mChosen;
};

class NSOpenPanel : public NSSavePanel {
public:
  static std::shared_ptr<NSOpenPanel> openPanel();
  void setCanChooseFiles(bool can) { mFiles = can; }
  void setCanChooseDirectories(bool can) { mDirectories = can; }
  void setResolvesAliases(bool resolves) { mResolves = resolves; }
  NSInteger runModalForDirectory_file_types(const NSStringRef& directory, const NSStringRef& file,
                                            std::vector<NSStringRef> types);

private:
  bool mFiles = true, mDirectories = false, mResolves = true;
};

typedef unsigned long NSUInteger;
enum NSEventType : NSUInteger {
  NSLeftMouseDown = 1,
  NSLeftMouseUp = 2,
  NSRightMouseDown = 3,
  NSRightMouseUp = 4,
  NSMouseMoved = 5,
  NSLeftMouseDragged = 6,
  NSRightMouseDragged = 7,
  NSKeyDown = 10,
  NSApplicationDefined = 15,
  NSScrollWheel = 22,
};
inline constexpr NSUInteger NSShiftKeyMask = 1u << 17;
inline constexpr NSUInteger NSControlKeyMask = 1u << 18;
inline constexpr NSUInteger NSAlternateKeyMask = 1u << 19;
inline constexpr NSUInteger NSCommandKeyMask = 1u << 20;

// An event of the Cocoa event stream (the Cocoa stand-in makes them, from the window
// system's Carbon events or from a driver). Location in the window's base coordinates,
// y up from the bottom of its content.
class NSEvent {
public:
  // The pointer in global points, y up from the bottom of the main display.
  static CGPoint mouseLocation();
  // An event of a kind other than pointer and keys (an application-defined one, for example).
  static std::shared_ptr<NSEvent>
  otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
      NSEventType type, CGPoint location, NSUInteger modifiers, double timestamp, NSInteger windowNumber,
      const void* context, short subtype, NSInteger data1, NSInteger data2);

  NSEventType type() const { return mType; }
  CGPoint locationInWindow() const { return mLocation; }
  NSUInteger modifierFlags() const { return mModifiers; }
  NSInteger clickCount() const { return mClicks; }
  unsigned short keyCode() const { return mKeyCode; }
  NSStringRef characters() const { return mCharacters; }
  NSStringRef charactersIgnoringModifiers() const { return mCharacters; }
  CGFloat deltaX() const { return mDeltaX; }
  CGFloat deltaY() const { return mDeltaY; }
  NSInteger windowNumber() const { return mWindowNumber; }
  short subtype() const { return mSubtype; }
  NSInteger data1() const { return mData1; }
  NSInteger data2() const { return mData2; }
  double timestamp() const { return mTimestamp; }
  const void* context() const { return mContext; }
  // The Carbon event (an EventRef) the event came from, or one made from it once; good as long
  // as the event. Null before the Cocoa stand-in is loaded.
  const void* eventRef();
  // The Cocoa stand-in's maker of Carbon events.
  static void SetEventRefMaker(const void* (*maker)(NSEvent*));

  NSEventType mType = NSMouseMoved;
  CGPoint mLocation{0, 0};
  NSUInteger mModifiers = 0;
  NSInteger mClicks = 0;
  unsigned short mKeyCode = 0;
  NSStringRef mCharacters = std::make_shared<NSString>();
  CGFloat mDeltaX = 0, mDeltaY = 0;
  NSInteger mWindowNumber = 0;
  short mSubtype = 0;
  NSInteger mData1 = 0, mData2 = 0;
  double mTimestamp = 0;
  const void* mContext = nullptr;
  std::shared_ptr<void> mCarbonEvent;  // the window system's event it came from, if any
};
using NSEventRef = std::shared_ptr<NSEvent>;
