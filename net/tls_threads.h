#pragma once
// mbedTLS's locks, which keep its random generators and TLS contexts safe
// where the server's threads share them. On Windows the library is built
// with locks of ours (slim reader/writer locks): main() calls this once,
// before any thread starts and before any mbedTLS context is made; until
// then every lock of mbedTLS fails, and with it each use that takes one.
// Elsewhere mbedTLS locks with pthreads of its own and this does nothing.
void tls_threads_init();
