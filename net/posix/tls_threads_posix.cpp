#include "net/tls_threads.h"

// Debian's mbedTLS locks with pthreads by itself.
void tls_threads_init() {}
