# Where the source checks, and the tests of them, keep what passed: outside the checkout, like the
# compiler cache, in OMVI_CHECK_CACHE or else ~/.cache/omvi-checks. Sourced by them.

check_cache_dir() {  # check_cache_dir NAME: prints the folder for one check's results
  printf '%s/%s\n' "${OMVI_CHECK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/omvi-checks}" "$1"
}
