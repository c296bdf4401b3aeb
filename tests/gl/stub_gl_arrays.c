/* The vertex-array and buffer-object names of the optional table, added to the stand-in. */
void glEnableClientState(void) {}
void glDisableClientState(void) {}
void glVertexPointer(void) {}
void glNormalPointer(void) {}
void glDrawElements(void) {}
void glGenBuffers(void) {}
void glBindBuffer(void) {}
void glBufferData(void) {}
void glDeleteBuffers(void) {}
