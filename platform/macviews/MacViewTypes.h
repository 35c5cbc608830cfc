#pragma once
// The few Mac view types that both the host plug-in library and the Mac types stand-ins name:
// one definition for both.
struct Rect {
  short top;
  short left;
  short bottom;
  short right;
};
struct Point {
  short v;
  short h;
};
typedef struct OpaqueGrafPtr* GrafPtr;
typedef struct OpaqueWindowPtr* WindowPtr;
typedef WindowPtr WindowRef;
