// A library with thread-local storage of its own, loaded at run time by tls_exit.
extern "C" __attribute__((visibility("default"))) char* omvi_tls_touch() {
  static thread_local char bytes[OMVI_TLS_BYTES];
  bytes[0] = 1;
  return bytes;
}
