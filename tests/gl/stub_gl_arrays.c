/* The vertex-array, buffer-object and texture-object names of the optional table, added to the
 * stand-in. */
void glEnableClientState(void) {}
void glDisableClientState(void) {}
void glVertexPointer(void) {}
void glNormalPointer(void) {}
void glDrawElements(void) {}
void glGenBuffers(void) {}
void glBindBuffer(void) {}
void glBufferData(void) {}
void glDeleteBuffers(void) {}
void glTexCoordPointer(void) {}
void glGenTextures(void) {}
void glBindTexture(void) {}
void glDeleteTextures(void) {}
