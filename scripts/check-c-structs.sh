#!/usr/bin/env bash
# Checks that no struct of a C library (FFmpeg, libjpeg, zlib, libc …) is declared without an
# initialiser, as a local or as a member: such libraries read fields their callers leave to them
# (av_channel_layout_copy frees what its destination held), so whatever the stack held decides
# what they do. `AVChannelLayout layout{};`, `z_stream stream{};`, `struct stat st{};`. The
# matchers are scripts/c-structs.query (clang-tidy 14's init-variables skips structs, and its
# pro-type-member-init misses those named by typedef, as z_stream and FFmpeg's are).
#
#   scripts/check-c-structs.sh [--root DIR] BUILD_DIR FOLDER...
#
# Only sources that include a C header and may declare such a struct (c_struct_suspects below),
# themselves or through the project headers they include, are read, each with its target's flags
# from BUILD_DIR/compile_commands.json; those unchanged since they last passed are not read again
# (scripts/per-file-check.sh). Prints each declaration and exits 1 when there is one.
set -euo pipefail

query="$(dirname "$0")/c-structs.query"
query="$(cd "$(dirname "$query")" && pwd)/$(basename "$query")"
tool="$(command -v clang-query-14 || command -v clang-query || true)"
[[ -n "$tool" ]] || { echo "check-c-structs: no clang-query (scripts/setup.sh installs it)" >&2; exit 2; }

check_c_structs() {  # check_c_structs LIST COMPILER ARGUMENT...
  local list="$1" out status=0
  shift 2
  mapfile -t sources <"$list"
  out="$("$CHECK_C_STRUCTS_TOOL" -f "$CHECK_C_STRUCTS_QUERY" "${sources[@]}" -- "$@" 2>&1)" ||
    status=$?
  # A match is "file:line:col: note: "root" binds here" and the line itself (only ours count:
  # a library's headers may come without -isystem); a file that does not compile fails too
  # (clang-query reads on). A finding in a header fails the whole batch.
  awk -v failed="$PER_FILE_FAILED" -v root="$PER_FILE_ROOT/" '
    FILENAME != "-" { listed[$0] = 1; next }
    /: note: "root" binds here$/ {
      sub(/ note: "root" binds here$/, ""); at = $0; getline; sub(/^[[:space:]]+/, "")
      if (index(at, root) == 1) report(at, at " left uninitialised: " $0)
    }
    /: (fatal )?error: / { report($0, $0) }
    function report(at, line,    path) {
      if (!seen[line]++) print line
      path = substr(at, 1, index(at, ":") - 1)
      if (path in listed) print path > failed
      else for (path in listed) print path > failed
    }' "$list" - <<<"$out"
  [[ ! -s "$PER_FILE_FAILED" ]] && ((status == 0))
}

# Reading a file costs about what compiling it does, so only files that may hold such a
# declaration are read: a statement `[mutable] [struct] Type name[, name];` whose Type is none of
# the language's, none of ours (a class, struct, union, enum or template parameter our files
# define, or an alias of ours for anything but a plain name) and not qualified by a namespace of
# a C++ library (C libraries have none; the standard library's C structs count). A C struct behind
# a macro is read only where such a statement leads to it.
c_struct_suspects() {
  local files ours
  files="$(mktemp)"
  ours="$(mktemp)"
  cat >"$files"
  xargs -r grep -hE '\b(class|struct|union|enum|namespace|using|typename|typedef)[[:space:]]+[A-Za-z_]' \
    <"$files" | awk '
      function name(text) { sub(/[^A-Za-z0-9_].*$/, "", text); return text }
      {
        line = $0
        while (match(line, /(class|struct|union|enum|typename)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(final[[:space:]]*)?(:[^:]|\{|[,>=]|$)/)) {
          word = substr(line, RSTART, RLENGTH)
          line = substr(line, RSTART + RLENGTH)
          sub(/^[a-z]+[[:space:]]+([A-Za-z_][A-Za-z0-9_]*::)*/, "", word)
          print name(word) "\ttype"
        }
        # A namespace of ours, or another name for the standard library.
        if (match($0, /namespace[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(\{|=[[:space:]]*(::)?std::|=|$)/)) {
          word = substr($0, RSTART + 10, RLENGTH - 10)
          sub(/^[[:space:]]+/, "", word)
          print name(word) "\t" (word ~ /std::$/ ? "std" : "ours")
        }
        # An alias or typedef for a plain name (one of a C library perhaps) is not ours; one for
        # a type of the language, a function or a qualified or template name is.
        if (match($0, /using[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*=/)) {
          alias = substr($0, RSTART + 6)
          target = substr($0, RSTART + RLENGTH)
          sub(/^[[:space:]]+/, "", alias)
          if (target !~ /^[[:space:]]*(struct[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*;/ ||
              target ~ /^[[:space:]]*(bool|char|short|int|long|unsigned|signed|float|double|void)[[:space:]]*;/)
            print name(alias) "\ttype"
        }
        if (match($0, /typedef[^;]*\(\*[[:space:]]*[A-Za-z_][A-Za-z0-9_]*\)/)) {
          alias = substr($0, RSTART, RLENGTH)
          sub(/^.*\(\*[[:space:]]*/, "", alias)
          print name(alias) "\ttype"
        }
      }' | sort -u >"$ours"
  xargs -r awk -v ours="$ours" '
    BEGIN {
      while ((getline entry < ours) > 0) {
        split(entry, f, "\t")
        if (f[2] == "std") std[f[1]] = 1
        else own[f[1]] = 1
      }
      n = split("return class struct union enum delete throw goto using typedef namespace friend " \
        "co_return co_yield case else new bool char int long short unsigned signed double float " \
        "void auto wchar_t char8_t char16_t char32_t", words, " ")
      for (i = 1; i <= n; i++) skip[words[i]] = 1
    }
    FNR == 1 { done = 0 }
    done { next }
    {
      rest = $0
      sub(/\/\/.*$/, "", rest)
      while (match(rest, /(^|[{;])[[:space:]]*(mutable[[:space:]]+)?(struct[[:space:]]+)?(::)?([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*[[:space:]]+[A-Za-z_][A-Za-z0-9_]*([[:space:]]*\[[^]]*\])?([[:space:]]*,[[:space:]]*[A-Za-z_][A-Za-z0-9_]*([[:space:]]*\[[^]]*\])?)*[[:space:]]*;/)) {
        line = substr(rest, RSTART, RLENGTH)
        rest = substr(rest, RSTART + RLENGTH - 1)
        if (suspect(line)) {
          print FILENAME
          done = 1
          next
        }
      }
    }
    function suspect(line,    tag, type, first, last) {
      sub(/^[{;]?[[:space:]]*(mutable[[:space:]]+)?/, "", line)
      tag = sub(/^struct[[:space:]]+/, "", line)
      if (line !~ /^[A-Za-z_:][A-Za-z0-9_:]*[[:space:]]+[A-Za-z_]/) return 0
      type = line
      sub(/[[:space:]].*$/, "", type)
      sub(/^::/, "", type)
      if (type in skip) return 0
      if (type ~ /^(std::)?(u?int(_fast|_least)?[0-9]+|u?intptr|u?intmax|s?size|ptrdiff|off|pid|uid|gid|mode|time|socklen)_t$/) return 0
      first = type
      sub(/::.*$/, "", first)
      last = type
      sub(/^.*::/, "", last)
      if (first in std) {
        first = "std"
        type = "std::" last
      }
      if (first == "std") return type ~ /^std::(tm|timespec|jmp_buf|div_t|ldiv_t|lldiv_t|lconv|fenv_t|mbstate_t|va_list|FILE)$/
      if (type ~ /::/) return (first in own) && !(last in own)
      return tag || !(type in own)
    }' <"$files"
  rm -f "$files" "$ours"
}

source "$(dirname "$0")/per-file-check.sh"
export CHECK_C_STRUCTS_TOOL="$tool" CHECK_C_STRUCTS_QUERY="$query"
PER_FILE_KEY="$(cat "$0" "$query"; "$tool" --version)"
# C and POSIX headers, and the C++ ones that only wrap C structs; not the C++ libraries' headers.
PER_FILE_SELECT='\.h$|^c(time|signal|setjmp)$'
PER_FILE_SKIP='^(gtest|gmock|benchmark|spdlog)/|^httplib\.h$'
# clang-query keeps every file's syntax tree of a batch until it has read them all.
PER_FILE_BATCH=4
PER_FILE_SUSPECTS=c_struct_suspects
per_file_main check-c-structs check_c_structs '\.cpp$' "$@"
