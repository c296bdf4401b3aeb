// The material tables of Sense8 NFF files of version 3.0: an object names its table file
// ("mtable cokecan.mat") and each polygon names an entry of it by number ("matid 1").
//
// A table file, as far as its files show it: the word "mat", optionally "version" and a number
// (up to 3.0) and a "valid" line that lists the properties its entries use; then entries, each
// "matdef" followed by its properties: "ambient", "diffuse", "ambientdiffuse" (both at once),
// "specular" and "emissive" with three numbers 0 to 1, "shininess" (a specular exponent) and
// "opacity" (1 opaque) with one. "//" starts a comment. An entry gives no property twice the
// reader could tell apart; the last one given counts. Entries are numbered 0, 1, ... in order.
//
// The name comes from an untrusted scene file: only a plain file name is looked up, in the
// scene's folder (matched without regard to case, an exact match first), never a path; the
// table is read only when it is a regular file. A name with a folder part, one not found, or a
// table that is not of this form gives no entries and a reason, and the scene is read without
// them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct NffTableMaterial {
  float ambient[3] = {0, 0, 0};
  float diffuse[3] = {0.5f, 0.5f, 0.5f};
  float specular[3] = {0, 0, 0};
  float emissive[3] = {0, 0, 0};
  float shininess = 0;
  float opacity = 1;
};

// Reads the table `name` named by the scene at `scenePath` and appends its entries to
// `entries`. True when the table was read; otherwise `reason` says why (the entries are then
// unchanged). Throws std::bad_alloc when out of memory.
bool ReadNffMaterialTable(const char* scenePath, const char* name,
                          std::vector<NffTableMaterial>* entries, std::string* reason);
