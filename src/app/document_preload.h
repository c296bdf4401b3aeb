// DocumentPreload: the file named on the command line, read on a thread of its own from the
// start of the window program, while Qt and the main window are made, so that the scene is
// ready about when the window is on screen.
//
// The document's messages (a missing texture, "Can not read data") go to a sink that holds them
// until the application takes the document and says where they go from then on. Reading uses
// the core (InitialiseCore), which must be ready before the preload starts; nothing else may
// read a file or change the core's settings until Take returns.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CScenoraDoc;

class DocumentPreload {
 public:
  using Sink = std::function<void(const char* text, const char* caption)>;
  explicit DocumentPreload(std::string path);
  ~DocumentPreload();
  DocumentPreload(const DocumentPreload&) = delete;
  DocumentPreload& operator=(const DocumentPreload&) = delete;

  const std::string& path() const { return path_; }
  // Waits for the read to end; the document (null once taken), whether it opened, the
  // seconds it took. The messages held so far go to `sink` now, and later ones as they come.
  std::unique_ptr<CScenoraDoc> Take(const Sink& sink, bool* opened, double* seconds);

 private:
  void report(const char* text, const char* caption);

  std::string path_;
  std::unique_ptr<CScenoraDoc> document_;
  bool opened_ = false;
  double seconds_ = 0;
  std::mutex mutex_;
  Sink sink_;
  std::vector<std::pair<std::string, std::string>> held_;
  std::thread reader_;
};
