#include "model/motion_track.h"

#include "model/entity.h"

// No reader builds motion tracks yet, so every chain is empty.
void deleteTrackChain(object* entity) { entity->tracks = nullptr; }
int copyTrackChain(object*, object* destination) {
  destination->tracks = nullptr;
  return 0;
}
