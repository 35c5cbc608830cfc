// The library's view tree. The library owns every view it is handed: a view
// deletes its sub-views, and the host deletes the container a process built.
// A sub-view can be made from a description naming a registered view class,
// "!ClassName" optionally followed by "[('ABCD')]" with the view's four-character ID.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FicTypes.h"

class CPlugInView {
public:
  CPlugInView();
  virtual ~CPlugInView();
  CPlugInView(const CPlugInView&) = delete;
  CPlugInView& operator=(const CPlugInView&) = delete;

  const Rect& GetBounds() const { return mBounds; }
  void SetBounds(const Rect& bounds) { mBounds = bounds; }
  int GetWidth() const { return mBounds.right - mBounds.left; }
  int GetHeight() const { return mBounds.bottom - mBounds.top; }
  bool IsEnabled() const { return mEnabled; }
  void SetEnabled(bool enabled) { mEnabled = enabled; }
  OSType GetViewID() const { return mViewId; }
  void SetViewID(OSType id) { mViewId = id; }
  // The registered class name a view was made under, else the library class's name.
  const std::string& GetClassName() const { return mClassName; }
  void SetClassName(std::string name) { mClassName = std::move(name); }

  CPlugInView* GetParent() const { return mParent; }
  void AddSubView(CPlugInView* view);  // takes ownership
  int GetSubViewCount() const { return static_cast<int>(mSubViews.size()); }
  CPlugInView* GetSubView(int index) const;

  // The host's draw request: PaintArea of this view, then of every sub-view
  // whose bounds meet the area (all of them for a null area).
  void Draw(const Rect* area);
  // Draw-contents hook; a library view paints nothing.
  virtual void PaintArea(const Rect* area);

private:
  Rect mBounds{0, 0, 0, 0};
  bool mEnabled = true;
  OSType mViewId = 0;
  std::string mClassName = "CPlugInView";
  CPlugInView* mParent = nullptr;
  std::vector<std::unique_ptr<CPlugInView>> mSubViews;
};

// A view whose contents the plug-in paints (through PaintArea).
class CCustomView : public CPlugInView {
public:
  CCustomView();
};

// A container that needs no resources: a size and sub-views.
class CNoResourceView : public CPlugInView {
public:
  CNoResourceView();
  CNoResourceView(int width, int height);
  void SetSize(int width, int height);
  // Makes a view from the description through its class's registered creator,
  // places it at (left, top) with the given size and adds it. Null when the
  // description does not parse or names no registered class. The options
  // argument is reserved (0).
  CPlugInView* AddView(const char* description, int left, int top, int width, int height, int options);
};

using FicViewCreator = std::function<CPlugInView*()>;

// The library's view-class registry: class names and their creators.
class CViewClassRegistry {
public:
  // Registers or replaces the creator of a class.
  static void Register(const char* className, FicViewCreator creator);
  static bool IsRegistered(const char* className);
  static int Count();
  // A new view of that class (named after it), or null when none is registered.
  static CPlugInView* Create(const char* className);
  static void Clear();
};

// Splits "!Name[('ABCD')]" into the class name and the view ID (0 when absent).
bool ParseViewDescription(const char* description, std::string* className, OSType* viewId);
