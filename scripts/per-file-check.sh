# Runs a check over each of a set of files with the compile flags of the target that builds its
# folder, several files to a tool process and several processes at once, and remembers each pass
# outside the checkout (like the compiler cache), so that a later run checks only the files whose
# text or included project headers changed. Sourced by check-headers.sh and check-c-structs.sh:
#
#   per_file_check NAME ROOT BUILD_DIR CHECK_FUNCTION PATTERN FOLDER...
#
# Checks the files under ROOT's FOLDERs whose path matches PATTERN (grep -E). CHECK_FUNCTION is
# called as CHECK_FUNCTION LIST COMPILER ARGUMENT..., from BUILD_DIR, for a batch of files that
# share their flags: LIST names the files, one absolute path a line; the ARGUMENTs are those
# BUILD_DIR/compile_commands.json gives the file, or else a unit of its folder or of the nearest
# folder above (precompiled header included), without the output and the source. The function
# (exported, so it may use only exported variables) prints what is wrong, writes the failing paths
# to the file $PER_FILE_FAILED, and returns non-zero when a file failed; a non-zero return with
# no path written fails the whole batch. per_file_check prints the failures and returns 1 if any.
# Set before the call:
#   PER_FILE_KEY     text the results depend on besides the files (the tools, the check);
#   PER_FILE_BATCH   files a tool process takes at most (default 16);
#   PER_FILE_SELECT  optional extended regular expression: only files that include, themselves
#                    or through the project headers they include, a <header> it matches and
#   PER_FILE_SKIP    this one does not, are checked;
#   PER_FILE_SUSPECTS optional function, called from ROOT with the project's files on its input,
#                    that prints those that may hold what the check looks for: only files that
#                    are one or include one are checked.
# per_file_main NAME CHECK_FUNCTION PATTERN [--root DIR] BUILD_DIR FOLDER... reads a check
# script's own arguments (ROOT defaults to the repository) and runs per_file_check.
# OMVI_CHECK_CACHE names the cache folder (scripts/check-cache.sh), OMVI_CHECK_JOBS the number of
# processes (default nproc).

source "$(dirname "${BASH_SOURCE[0]}")/check-cache.sh"

per_file_check() {
  local name=$1 root=$2 build=$3 check=$4 pattern=$5
  shift 5
  root="$(cd "$root" && pwd)"
  build="$(cd "$build" && pwd)"
  local commands="$build/compile_commands.json"
  [[ -f "$commands" ]] || { echo "$name: no $commands (configure the build first)" >&2; return 2; }
  local cache
  cache="$(check_cache_dir "$name")"
  mkdir -p "$cache"
  local work
  work="$(mktemp -d)"
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT

  # Each source the build compiles, alone or in a unity unit, with its command.
  jq -r '.[] | "\(.file)\t\(.command)"' "$commands" |
    awk -F '\t' '{
      command = $2
      sub(/ -o [^ ]+ -c [^ ]+$/, "", command)
      if ($1 !~ /\/Unity\/unity_/) { print $1 "\t" command; next }
      while ((getline line < $1) > 0) {
        if (line ~ /^#include "/) print substr(line, 11, length(line) - 11) "\t" command
      }
      close($1)
    }' >"$work/index"

  # What the results depend on besides the files: the tools, the check, the installed packages
  # (system headers) and the precompiled headers' lists.
  local global
  global="$({
    printf '%s\n' "$name" "${PER_FILE_KEY:-}"
    grep -oE -- '-Xclang -include -Xclang [^ ]+' "$work/index" | sort -u | awk '{ print $4 }' |
      xargs -r cat
    cat "${BASH_SOURCE[0]}"
    dpkg-query -W -f '${Package} ${Version}\n' 2>/dev/null || true
  } | sha256sum | cut -c1-64)"

  (cd "$root" && git ls-files -co --exclude-standard -- "$@" | grep -E "$pattern" || true) \
    >"$work/targets"
  if [[ ! -s "$work/targets" ]]; then
    echo "$name: no files match $pattern in $*" >&2
    return 2
  fi
  # Every project file, its hash and its includes, to follow what a file includes.
  (cd "$root" && git ls-files -co --exclude-standard | grep -E '\.(h|hpp|cpp|inc)$' |
    xargs -r sha256sum) >"$work/hashes"
  (cd "$root" && cut -c67- "$work/hashes" |
    xargs -r grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true) >"$work/includes"
  if [[ -n "${PER_FILE_SUSPECTS:-}" ]]; then
    (cd "$root" && cut -c67- "$work/hashes" | "$PER_FILE_SUSPECTS") >"$work/suspects"
  else
    : >"$work/suspects"
  fi

  # One job file per target: its path, its command (build and source folders written as @B and
  # @R, so that another checkout shares the results), the global key and the hashes of all it
  # includes from the project. The hash of a job file is the key of its result. The key leaves
  # out the options that only shape the code a compiler emits (optimisation, debug information,
  # sanitizers, position independence, a shared library's export macro, NDEBUG), so that the
  # sanitizer and the optimised build share their results; what a header hides behind the build
  # type (assert's argument, code for the sanitizers only) is read as the first build saw it.
  # The command to run is kept beside it.
  mkdir "$work/jobs" "$work/commands"
  awk -v root="$root" -v build="$build" -v select="${PER_FILE_SELECT:-}" -v suspects="${PER_FILE_SUSPECTS:-}" \
      -v skip="${PER_FILE_SKIP:-}" -v jobs="$work/jobs" -v commands="$work/commands" \
      -v global="$global" '
    function resolve(from, target,    dir, path, n, parts, i, out) {
      dir = from
      sub(/\/?[^\/]*$/, "", dir)
      path = (dir == "" ? target : dir "/" target)
      n = split(path, parts, "/")
      out = ""
      for (i = 1; i <= n; i++) {
        if (parts[i] == "..") sub(/\/?[^\/]*$/, "", out)
        else if (parts[i] != "." && parts[i] != "") out = (out == "" ? parts[i] : out "/" parts[i])
      }
      if (out in hash) return out
      return (target in hash) ? target : ""
    }
    function replaced(text, from, to,    at, out) {
      out = ""
      while ((at = index(text, from)) > 0) {
        out = out substr(text, 1, at - 1) to
        text = substr(text, at + length(from))
      }
      return out text
    }
    # A file the build compiles takes its own command; any other the one that compiles the most
    # sources of its folder, or of the nearest folder above.
    function keyOf(cmd,    n, words, i, out) {
      n = split(cmd, words, " ")
      out = ""
      for (i = 1; i <= n; i++) {
        if (words[i] ~ /^-(O.*|g.*|f(no-)?sanitize.*|fno-omit-frame-pointer|fPI[CE]|D[A-Za-z0-9_]+_EXPORTS|DNDEBUG)$/) continue
        out = out " " words[i]
      }
      return substr(out, 2)
    }
    function commandOf(file,    dir) {
      if ((root "/" file) in command) return command[root "/" file]
      dir = file
      while (dir != "") {
        sub(/\/?[^\/]*$/, "", dir)
        if (dir in folderCommand) return folderCommand[dir]
      }
      return ""
    }
    FILENAME ~ /index$/ {
      split($0, f, "\t")
      if (!(f[1] in command)) command[f[1]] = f[2]
      if (index(f[1], root "/") == 1) {
        dir = substr(f[1], length(root) + 2)
        sub(/\/?[^\/]*$/, "", dir)
        if (++uses[dir, f[2]] > most[dir]) { most[dir] = uses[dir, f[2]]; folderCommand[dir] = f[2] }
      }
      next
    }
    FILENAME ~ /hashes$/ { hash[substr($0, 67)] = substr($0, 1, 64); next }
    FILENAME ~ /suspects$/ { suspect[$0] = 1; next }
    FILENAME ~ /includes$/ {
      colon = index($0, ":")
      from = substr($0, 1, colon - 1)
      line = substr($0, colon + 1)
      if (match(line, /"[^"]+"/)) {
        to = resolve(from, substr(line, RSTART + 1, RLENGTH - 2))
        if (to != "") edges[from] = edges[from] " " to
      } else if (select != "" && match(line, /<[^>]+>/)) {
        to = substr(line, RSTART + 1, RLENGTH - 2)
        if (to ~ select && (skip == "" || to !~ skip)) selects[from] = 1
      }
      next
    }
    {
      file = $0
      cmd = commandOf(file)
      if (cmd == "") {
        print file > (jobs "/../nocommand")
        next
      }
      cmd = replaced(replaced(cmd, build, "@B"), root, "@R")
      # Breadth first over the project headers it includes.
      delete seen
      queue[1] = file; seen[file] = 1; head = 1; tail = 1
      material = ""; selected = 0; suspected = 0
      while (head <= tail) {
        at = queue[head++]
        material = material at " " hash[at] "\n"
        if (at in selects) selected = 1
        if (at in suspect) suspected = 1
        n = split(edges[at], adjacent, " ")
        for (i = 1; i <= n; i++) {
          if (!(adjacent[i] in seen)) { seen[adjacent[i]] = 1; queue[++tail] = adjacent[i] }
        }
      }
      if ((select != "" && !selected) || (suspects != "" && !suspected)) next
      job = jobs "/" (++count)
      printf "%s\n%s\n%s\n%s", file, keyOf(cmd), global, material > job
      close(job)
      print cmd > (commands "/" count)
      close(commands "/" count)
    }' "$work/index" "$work/hashes" "$work/suspects" "$work/includes" "$work/targets"

  if [[ -s "$work/nocommand" ]]; then
    echo "$name: no target of $build compiles these files' folders:" >&2
    sed 's/^/  /' "$work/nocommand" >&2
    return 1
  fi

  # Jobs whose key has a result are done; the others go in batches of one command each.
  (cd "$work/jobs" && find . -type f -printf '%P\n' | xargs -r sha256sum) >"$work/keys"
  ls "$cache" >"$work/known"
  mkdir "$work/batches" "$work/failed"
  awk -v hits="$work/hits" -v batches="$work/batches" -v commands="$work/commands" \
      -v size="${PER_FILE_BATCH:-16}" '
    FILENAME ~ /known$/ { known[$1] = 1; next }
    $1 in known { print $1 > hits; next }
    {
      getline cmd < (commands "/" $2)
      close(commands "/" $2)
      if (!(cmd in batch) || filled[cmd] == size) { batch[cmd] = ++count; filled[cmd] = 0 }
      filled[cmd]++
      print > (batches "/" batch[cmd])
    }' "$work/known" "$work/keys"
  touch "$work/hits"
  (cd "$cache" && xargs -r touch <"$work/hits")
  local total cached
  total="$(wc -l <"$work/keys")"
  cached="$(wc -l <"$work/hits")"

  export -f "$check"
  find "$work/batches" -type f -printf '%P\n' |
    PER_FILE_ROOT="$root" PER_FILE_BUILD="$build" PER_FILE_WORK="$work" PER_FILE_CACHE="$cache" \
      PER_FILE_RUN="$check" xargs -r -P "${OMVI_CHECK_JOBS:-$(nproc)}" -n 1 bash -c '
        batch="$PER_FILE_WORK/batches/$1"
        while read -r key job; do
          read -r file <"$PER_FILE_WORK/jobs/$job"
          read -r command <"$PER_FILE_WORK/commands/$job"
          echo "$PER_FILE_ROOT/$file"
        done <"$batch" >"$batch.list"
        command="${command//@B/$PER_FILE_BUILD}"
        command="${command//@R/$PER_FILE_ROOT}"
        eval "arguments=($command)"
        cd "$PER_FILE_BUILD"
        export PER_FILE_FAILED="$batch.failed"
        : >"$PER_FILE_FAILED"
        if out="$("$PER_FILE_RUN" "$batch.list" "${arguments[@]}" 2>&1)"; then
          : >"$PER_FILE_FAILED"
        elif [[ ! -s "$PER_FILE_FAILED" ]]; then
          cp "$batch.list" "$PER_FILE_FAILED"
        fi
        while read -r key job; do
          { read -r file; } <"$PER_FILE_WORK/jobs/$job"
          if ! grep -qxF "$PER_FILE_ROOT/$file" "$PER_FILE_FAILED"; then
            touch "$PER_FILE_CACHE/$key"
          fi
        done <"$batch"
        if [[ -s "$PER_FILE_FAILED" ]]; then
          printf "%s\n" "$out" >"$PER_FILE_WORK/failed/$1"
          sed "s|^$PER_FILE_ROOT/||" "$PER_FILE_FAILED" >"$PER_FILE_WORK/failed/$1.files"
        fi' _

  # Results nobody has needed for a month go.
  find "$cache" -type f -mtime +30 -delete 2>/dev/null || true

  local failed
  failed="$(find "$work/failed" -name "*.files" -exec cat {} + | sort -u)"
  echo "$name: $total files, $cached unchanged since they passed, $((total - cached)) checked," \
    "$(grep -c . <<<"$failed" || true) failed" >&2
  if [[ -n "$failed" ]]; then
    for f in "$work/failed"/*.files; do
      cat "${f%.files}"
    done
    echo "$name: failed:" >&2
    sed 's/^/  /' <<<"$failed" >&2
    return 1
  fi
}

per_file_main() {
  local name=$1 check=$2 pattern=$3 root
  shift 3
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [[ "${1:-}" == "--root" ]]; then
    root="$2"
    shift 2
  fi
  if [[ $# -lt 2 ]]; then
    echo "usage: $name [--root DIR] BUILD_DIR FOLDER..." >&2
    exit 2
  fi
  local build=$1
  shift
  per_file_check "$name" "$root" "$build" "$check" "$pattern" "$@"
}
