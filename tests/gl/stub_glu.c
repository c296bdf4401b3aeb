/* A stand-in for the OpenGL utility library: the two names the entry table fetches. */
void gluErrorString(void) {}
void gluPerspective(void) {}
