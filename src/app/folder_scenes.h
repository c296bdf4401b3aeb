// The scenes of a folder in the order a file manager lists them, for stepping from one scene to
// the next (File > Next Scene in Folder). Names are native bytes (native_text.h): a name that
// is not UTF-8 is listed and opened like any other.
#pragma once
#include <QByteArray>
#include <QByteArrayList>

// The regular files of `folder` whose extension names a scene kind (.kdf, .3ds, .asc, .nff in
// any case), as full paths, sorted by their names as shown (numbers by value: scene2 before
// scene10, case aside), then by their bytes. Empty when the folder cannot be read.
QByteArrayList ScenesInFolder(const QByteArray& folder);

// The scene `step` places after `path` (negative: before it) in its folder, round from the
// last to the first; `path` need not exist any more (it then counts where its name would
// stand). Empty when the folder holds no other scene.
QByteArray SceneInFolderAfter(const QByteArray& path, int step);
