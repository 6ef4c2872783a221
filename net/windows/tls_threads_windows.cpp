#include <windows.h>
// clang-format off: threading.h after windows.h, whose types it does not need
#include <mbedtls/threading.h>
// clang-format on

#include "net/tls_threads.h"

namespace {

// The lock's storage in mbedtls_threading_mutex_t (threading_alt.h of the
// Windows sysroot, tools/build-windows.sh) is one pointer, as an SRWLOCK.
static_assert(sizeof(SRWLOCK) == sizeof(void*));

SRWLOCK* srw(mbedtls_threading_mutex_t* m) { return reinterpret_cast<SRWLOCK*>(&m->srw_lock); }

void init(mbedtls_threading_mutex_t* m) {
  if (!m) return;
  InitializeSRWLock(srw(m));
  m->is_valid = 1;
}

// An SRW lock holds no resources: nothing to free.
void free_lock(mbedtls_threading_mutex_t* m) {
  if (m) m->is_valid = 0;
}

int lock(mbedtls_threading_mutex_t* m) {
  if (!m || !m->is_valid) return MBEDTLS_ERR_THREADING_BAD_INPUT_DATA;
  AcquireSRWLockExclusive(srw(m));
  return 0;
}

int unlock(mbedtls_threading_mutex_t* m) {
  if (!m || !m->is_valid) return MBEDTLS_ERR_THREADING_BAD_INPUT_DATA;
  ReleaseSRWLockExclusive(srw(m));
  return 0;
}

}  // namespace

void tls_threads_init() { mbedtls_threading_set_alt(init, free_lock, lock, unlock); }
