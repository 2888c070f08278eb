// Forced in front of the replacement's source for the build that behaves as
// on a file system without unnamed temporary files.
#include <fcntl.h>
#undef O_TMPFILE
