#include "app/document_preload.h"

#include <chrono>
#include <system_error>

#include "doc/scenora_doc.h"
#include "gl/gl_renderer.h"

DocumentPreload::DocumentPreload(std::string path) : path_(std::move(path)) {
  document_ = std::make_unique<CScenoraDoc>(
      [this](const char* text, const char* caption) { report(text, caption); });
  auto read = [this] {
    const auto start = std::chrono::steady_clock::now();
    opened_ = document_->Open(path_.c_str());
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  try {
    reader_ = std::thread(read);
  } catch (const std::system_error&) {
    read();  // no thread to be had: the file is read now
  }
}

DocumentPreload::~DocumentPreload() {
  if (reader_.joinable()) reader_.join();
}

void DocumentPreload::report(const char* text, const char* caption) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sink_) {
    sink_(text, caption);
  } else {
    held_.emplace_back(text, caption);
  }
}

std::unique_ptr<CScenoraDoc> DocumentPreload::Take(const Sink& sink, bool* opened,
                                                   double* seconds) {
  if (reader_.joinable()) reader_.join();
  // What reading freed stays with the reading thread's heap, where the rest of the program
  // would never use it again: it goes back to the system.
  ReturnFreedMemory();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [text, caption] : held_) sink(text.c_str(), caption.c_str());
  held_.clear();
  sink_ = sink;
  *opened = opened_;
  *seconds = seconds_;
  return std::move(document_);
}
