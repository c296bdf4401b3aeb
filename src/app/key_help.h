// The keys and mouse actions of the window, in one table: the About box, the key list drawn
// over the view (H) and `scenora --help` all show this table, so that they never disagree; the
// main frame's shortcuts are checked against it by the frame's tests. Window-free.
#pragma once
#include <string>
#include <vector>

struct KeyHelpRow {
  const char* group;    // the heading of a group of rows, on its first row; "" on the others
  const char* keys;     // as a user reads them: "Ctrl + Arrow Left/Right"
  const char* meaning;  // "camera view point left/right"
};

const std::vector<KeyHelpRow>& KeyHelpRows();

// The table as plain text, one row a line: two blanks, the keys padded with blanks to
// `keyColumn` characters (two at least), the meaning.
std::string KeyHelpText(int keyColumn);
