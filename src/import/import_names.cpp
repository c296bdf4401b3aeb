#include "import/import_names.h"

#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/camera.h"
#include "model/light.h"
#include "model/tree.h"
#include "model/vport.h"

struct ImportNames::Index {
  MODEL* model = nullptr;
  // The names taken, per exact class; a name is taken for a class when a record of that class
  // or of one derived from it has it.
  std::vector<std::pair<const ClassRecord*, std::unordered_set<std::string>>> names;
  // Per class and stem, the number the last renumbering took: every smaller one is taken (names
  // are only ever added), so the next search for that stem starts there.
  std::unordered_map<std::string, long> next;

  std::unordered_set<std::string>& of(const ClassRecord* cls) {
    for (auto& [c, set] : names) {
      if (c == cls) return set;
    }
    names.emplace_back(cls, std::unordered_set<std::string>());
    return names.back().second;
  }
  bool taken(const ClassRecord* cls, const std::string& name) const {
    for (const auto& [c, set] : names) {
      if (classIsA(c, cls) && set.count(name) != 0) return true;
    }
    return false;
  }
  void start(MODEL* m) {
    model = m;
    names.clear();
    next.clear();
    walkTree(
        m,
        [](DBOBJ* r, void* argument) {
          static_cast<Index*>(argument)->of(r->cls).insert(r->name);
          return 0;
        },
        this, 0);
  }
};

ImportNames::ImportNames() = default;
ImportNames::~ImportNames() = default;

int ImportNames::assign(MODEL* model, DBOBJ* record, const char* proposed) {
  try {
    if (index_ == nullptr) index_ = std::make_unique<Index>();
    Index& x = *index_;
    if (x.model != model) x.start(model);
    std::string name = proposed != nullptr ? proposed : "";
    if (name.empty()) {
      name = isA(record, &VPORT_class)    ? "Viewpoint01"
             : isA(record, &LIGHT_class)  ? "Light01"
             : isA(record, &CAMERA_class) ? "Camera01"
                                          : "Object01";
    }
    const ClassRecord* cls = record->cls;
    if ((isA(record, &CAMERA_class) && name == "<Viewport>") || x.taken(cls, name)) {
      std::string stem = name;
      while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.pop_back();
      long& n = x.next[std::string(cls->name) + '\n' + stem];
      for (n = n > 0 ? n : 1;; ++n) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%02ld", n);
        if (!x.taken(cls, stem + digits)) {
          name = stem + digits;
          break;
        }
      }
    }
    if (dbobjSetString(record, 0, name.c_str()) != 0) return kOutOfMemory;
    x.of(cls).insert(name);
    return 0;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}
