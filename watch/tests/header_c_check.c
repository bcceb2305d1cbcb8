/* The public header as a C program of the device sees it: it compiles as C
 * and its layout checks hold there too. */
#include "watch.h"

int watch_c_body_size(void);

int watch_c_body_size(void) { return (int)(sizeof(tagWatchMsg) - sizeof(long)); }
