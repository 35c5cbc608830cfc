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

class NSEvent {
 public:
  // The pointer in global points, y up from the bottom of the main display.
  static CGPoint mouseLocation();
};
