/*
 * Turns a model into a finished glTF file set in a fixed sequence: the path is checked,
 * CollectScene fills a document, layOut fixes the blob offsets, the JSON text is made from them,
 * and the bytes then go out through ExportFiles. A .glb takes header, JSON and buffer in a single
 * file; a .gltf export writes the buffer, the images and lastly the JSON, each to its own. The
 * document has to live until the writing is done, because its blobs point into storage it owns. No
 * file is renamed into place before the final commit.
 */
#include "export/gltf_export.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "export/gltf_document.h"
#include "export/scene_collect.h"
#include "runtime/output_file.h"

namespace {

// Returns false whatever happens, so a caller can set the text and leave in one statement; with a
// null `error` the text is dropped.
bool fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

// Keeps the trailing slash, and is empty for a bare name, so a file name can be appended directly
// in both cases.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The file name without its folder and its last extension.
std::string stemOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in first place does not start an extension: "b.tar.glb" gives "b.tar", but ".glb" stays
  // ".glb".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A file name as a relative URI: every byte but the unreserved ones percent-encoded.
std::string uriOf(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri;
  // The bytes are read as unsigned because isalnum is undefined for negative values and the shifts
  // below index kHex; a space (0x20) becomes "%20", the byte 0xC3 "%C3".
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// The files of one export, written under temporary names and renamed into place together.
class ExportFiles {
 public:
  // Opens the file for `path`; false with `error` set.
  OutputFile* open(const std::string& path, std::string* error) {
    files_.push_back({path, std::make_unique<OutputFile>()});
    const int32_t r = files_.back().file->open(path.c_str());
    if (r != 0) return fail(error, outputFailureText(path, r)), nullptr;
    return files_.back().file.get();
  }
  // Completes every file, then renames them in order (the main file last). On a failure
  // nothing more is renamed, and what was not yet renamed is removed.
  bool commit(const std::string& mainPath, std::string* error) {
    // All files are finished before the first rename, so a failure to complete a later file is
    // found while every old file is still in place.
    for (Entry& e : files_) {
      const int32_t r = e.file->finish();
      if (r != 0) return failed(e.path, mainPath, r, error);
    }
    for (Entry& e : files_) {
      const int32_t r = e.file->commit();
      if (r != 0) return failed(e.path, mainPath, r, error);
    }
    return true;
  }

 private:
  bool failed(const std::string& path, const std::string& mainPath, int32_t code,
              std::string* error) {
    return fail(error, outputFailureText(path, code, isRegularFile(mainPath)));
  }
  struct Entry {
    std::string path;
    std::unique_ptr<OutputFile> file;
  };
  // Order of opening is order of renaming. The entries hold their files by pointer, so what open
  // returned stays valid when this vector grows.
  std::vector<Entry> files_;
};

// Lowest byte first, the order .glb requires on every machine: 0x46546C67 goes out as 67 6C 54 46,
// the letters "glTF".
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Writes the blobs of the binary buffer in their laid-out order, zeros between them.
void writeBuffer(OutputFile* file, const gltf::Document& doc,
                 const std::function<bool(double)>& progress) {
  static const uint8_t kZeros[4] = {0, 0, 0, 0};
  uint64_t at = 0;
  const double total = double(doc.bufferLength()) + 1;
  for (std::size_t i = 0; i < doc.blobs.size(); ++i) {
    // Images that go beside a .gltf are blobs too, but have no place in the buffer.
    if (!doc.inBuffer(int(i))) continue;
    const gltf::Blob& b = doc.blobs[i];
    // The gap comes from rounding offsets up to 4, so it has to fit in kZeros; it also needs
    // offsets that rise with the index, as the unsigned difference would wrap otherwise.
    file->write(kZeros, b.offset - at);
    file->write(b.data, b.size);
    at = b.offset + b.size;
    // Writing reports the last fifth of the work. The 1 added to the total keeps the share below 1
    // until the commit is over: 99 bytes of 99 give 0.8 + 0.2 * 99 / 100 = 0.998.
    if (progress) progress(0.8 + 0.2 * double(at) / total);
  }
  file->write(kZeros, doc.bufferLength() - at);
}

std::string generator() { return std::string("Scenora ") + SCENORA_VERSION; }

}  // namespace

SceneFileFormat SceneFormatOfPath(const std::string& path) {
  const std::string extension = outputExtension(path);
  if (extension == "glb") return SceneFileFormat::kGlb;
  if (extension == "gltf") return SceneFileFormat::kGltf;
  return SceneFileFormat::kNone;
}

bool CheckSceneOutput(const std::string& path, std::string* error) {
  return checkOutputName(path, SceneFormatOfPath(path) != SceneFileFormat::kNone,
                         "the scene format follows the extension: .glb or .gltf", error);
}

bool ExportScene(MODEL* model, const std::string& path, const SceneExportOptions& options,
                 std::string* error) {
  if (!CheckSceneOutput(path, error)) return false;
  const bool binary = SceneFormatOfPath(path) == SceneFileFormat::kGlb;
  const std::string folder = folderOf(path), stem = stemOf(path);
  std::vector<std::string> imageFiles;
  // Keeps the plain name for opening the file and hands back the encoded one for the JSON, so "my
  // scene_0.png" on disk is "my%20scene_0.png" in the document.
  auto imageName = [&](int index) {
    imageFiles.push_back(stem + "_" + std::to_string(index) + ".png");
    return uriOf(imageFiles.back());
  };
  gltf::Document doc;
  if (!binary) doc.bufferUri = uriOf(stem + ".bin");
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  SceneExportOptions::Phases unused;
  SceneExportOptions::Phases& phases = options.phases != nullptr ? *options.phases : unused;
  Clock::time_point start = Clock::now();
  std::string why;
  if (!CollectScene(model, options, binary, imageName, &doc, &why)) {
    return fail(error, outputFailureText(path, why, isRegularFile(path)));
  }
  // Must come before json(), which describes the buffer by the offsets and length set here.
  const uint64_t bufferLength = doc.layOut();
  phases.collect = since(start);
  start = Clock::now();
  std::string json;
  try {
    json = doc.json(generator());
  } catch (const std::bad_alloc&) {
    return fail(error, outputFailureText(path, "out of memory"));
  }

  ExportFiles files;
  if (binary) {
    // Chunks are padded to multiples of 4: 101 bytes of JSON count as (101 + 3) & ~3 = 104. With a
    // 40-byte buffer the total is 12 (file header) + 8 (chunk header) + 104 + 8 + 40 = 172.
    const uint64_t jsonLength = (json.size() + 3) & ~uint64_t{3};
    const uint64_t total = 12 + 8 + jsonLength + (bufferLength > 0 ? 8 + bufferLength : 0);
    // The lengths in a .glb are 32-bit fields. The test stands before open, so a scene that is too
    // large creates no temporary file.
    if (total > std::numeric_limits<uint32_t>::max()) {
      return fail(error, outputFailureText(path,
                                           "the scene needs more than 4 GB, more than one "
                                           ".glb file holds; export it as .gltf"));
    }
    // The JSON chunk is padded with spaces, which a JSON parser skips; zeros would not be valid
    // there.
    json.resize(jsonLength, ' ');
    OutputFile* file = files.open(path, error);
    if (file == nullptr) return false;
    std::vector<uint8_t> header;
    put32(header, 0x46546C67);  // "glTF"
    put32(header, 2);
    put32(header, uint32_t(total));
    put32(header, uint32_t(jsonLength));
    put32(header, 0x4E4F534A);  // "JSON"
    file->write(header.data(), header.size());
    file->write(json.data(), json.size());
    if (bufferLength > 0) {
      header.clear();
      put32(header, uint32_t(bufferLength));
      put32(header, 0x004E4942);  // "BIN"
      file->write(header.data(), header.size());
      writeBuffer(file, doc, options.progress);
    }
  } else {
    if (bufferLength > 0) {
      OutputFile* bin = files.open(folder + stem + ".bin", error);
      if (bin == nullptr) return false;
      writeBuffer(bin, doc, options.progress);
    }
    for (std::size_t i = 0; i < doc.images.size(); ++i) {
      // imageFiles and doc.images are matched by position, so imageName has to be called once per
      // image, in the order the images are added.
      OutputFile* image = files.open(folder + imageFiles[i], error);
      if (image == nullptr) return false;
      const gltf::Blob& b = doc.blobs[doc.images[i].blob];
      image->write(b.data, b.size);
    }
    // Opened last so that it is renamed last: the new .gltf appears only after the .bin and the
    // images it refers to.
    OutputFile* file = files.open(path, error);
    if (file == nullptr) return false;
    file->write(json.data(), json.size());
  }
  phases.write = since(start);
  start = Clock::now();
  if (!files.commit(path, error)) return false;
  phases.commit = since(start);
  if (options.progress) options.progress(1.0);
  return true;
}
