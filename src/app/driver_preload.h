// DriverPreload: the OpenGL driver loaded on a thread of its own from the start of the window
// program, while Qt and the main window are made. Loading the driver (with the software
// rasteriser, its code generator: a library of about 100 MB to map and relocate) was a third of
// the window's start. The thread opens the OpenGL library and asks the X server for its GLX
// configurations on a connection of its own, which loads and sets up the driver; the window's
// own connection then finds it loaded. The two connections are used from two threads at once,
// which the X library allows: from version 1.8 it makes itself thread-safe as it is loaded.
//
// Only on X (DISPLAY set, the X platform chosen); without the library or the display, nothing
// happens and the window loads the driver as before. finish() waits for the thread and closes
// its connection; call it once the view has its context (the driver stays loaded for it).
#pragma once
#include <thread>

class DriverPreload {
 public:
  DriverPreload();
  ~DriverPreload();
  DriverPreload(const DriverPreload&) = delete;
  DriverPreload& operator=(const DriverPreload&) = delete;

  void finish();

 private:
  void* library_ = nullptr;  // the OpenGL library, open while the thread's display is
  void* display_ = nullptr;
  std::thread loader_;
};
