#pragma once

namespace ns {

// Sets up the crypto library (OpenSSL) for the process, once; every user of it calls this before
// its first use. The library's own exit-time clean-up is left out: it runs before the thread
// pool's threads stop and would strand the per-thread state of every worker that used it. What
// the library keeps lives until the process ends. Thread-safe.
void initCryptoLibrary();

}  // namespace ns
