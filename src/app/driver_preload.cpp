#include "app/driver_preload.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// Whether Qt will draw on X: the window's platform decides where the driver is loaded.
bool onX() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) return false;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != 0) return std::strncmp(platform, "xcb", 3) == 0;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland == nullptr || *wayland == 0;
}

}  // namespace

DriverPreload::DriverPreload() {
  if (!onX()) return;
  auto load = [this] {
    // The same library the renderer and Qt open; it brings the X library with it.
    library_ = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) return;
    using OpenDisplay = void* (*)(const char*);
    using GetConfigs = void* (*)(void*, int, int*);
    using Free = int (*)(void*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library_, "XOpenDisplay"));
    auto getConfigs = reinterpret_cast<GetConfigs>(dlsym(library_, "glXGetFBConfigs"));
    auto release = reinterpret_cast<Free>(dlsym(library_, "XFree"));
    if (openDisplay == nullptr || getConfigs == nullptr || release == nullptr) return;
    display_ = openDisplay(nullptr);
    if (display_ == nullptr) return;
    int count = 0;
    // The first GLX request of a connection loads the driver and makes its screen.
    void* configs = getConfigs(display_, 0, &count);
    if (configs != nullptr) release(configs);
  };
  try {
    loader_ = std::thread(load);
  } catch (const std::system_error&) {
    // No thread to be had: the window loads the driver itself, as without the preload.
  }
}

DriverPreload::~DriverPreload() { finish(); }

void DriverPreload::finish() {
  if (loader_.joinable()) loader_.join();
  if (display_ != nullptr) {
    using CloseDisplay = int (*)(void*);
    auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(library_, "XCloseDisplay"));
    if (closeDisplay != nullptr) closeDisplay(display_);
    display_ = nullptr;
  }
  if (library_ != nullptr) dlclose(library_);
  library_ = nullptr;
}
