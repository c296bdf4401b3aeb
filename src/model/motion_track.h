// Motion tracks of entities. The track records, their key lists and their evaluation come with
// the camera and animation records; the entity code only needs to delete and copy a chain.
#pragma once

struct object;

struct MotionTrack;

// Deletes every track of the entity's chain and clears the pointer.
void deleteTrackChain(object* entity);
// Copies the source's chain into new tracks of the destination; 0 or 8.
int copyTrackChain(object* source, object* destination);
