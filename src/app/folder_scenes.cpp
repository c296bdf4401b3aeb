#include "app/folder_scenes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/native_text.h"
#include "doc/scenora_doc.h"

namespace {
QByteArray folderOf(const QByteArray& path) {
  const int slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray join(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Names as a file manager orders them: runs of digits by their value (scene2 before scene10),
// the text between them without regard to case; names that compare equal so by their bytes.
int compareShown(const QString& a, const QString& b) {
  int i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      int ei = i, ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      // By value: leading zeros aside, the longer run is larger, then digit by digit.
      int si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      const int digits = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
      if (digits != 0) return digits;
      i = ei, j = ej;
      continue;
    }
    const int letters = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
    if (letters != 0) return letters;
    ++i, ++j;
  }
  return int(a.size() - i) - int(b.size() - j);
}

struct NameOrder {
  bool operator()(const QByteArray& a, const QByteArray& b) const {
    const int order = compareShown(DisplayText(a), DisplayText(b));
    return order != 0 ? order < 0 : a < b;
  }
};
}  // namespace

QByteArrayList ScenesInFolder(const QByteArray& folder) {
  QByteArrayList names;
  DIR* dir = opendir(folder.constData());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (FileKindFromPath(name.constData()) == kKindUnknown) continue;
    struct stat info;
    if (::stat(join(folder, name).constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names << name;
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), NameOrder());
  QByteArrayList paths;
  for (const QByteArray& name : names) paths << join(folder, name);
  return paths;
}

QByteArray SceneInFolderAfter(const QByteArray& path, int step) {
  const QByteArray folder = folderOf(path), name = nameOf(path);
  QByteArrayList names;
  for (const QByteArray& scene : ScenesInFolder(folder))
    if (nameOf(scene) != name) names << nameOf(scene);
  if (names.isEmpty() || step == 0) return {};
  // Where the name stands (or would stand) among the others: the first name after it.
  const NameOrder order;
  const int after = int(std::upper_bound(names.begin(), names.end(), name, order) - names.begin());
  const int count = int(names.size());
  const int index = step > 0 ? after + step - 1 : after + step;
  return join(folder, names[((index % count) + count) % count]);
}
