#!/usr/bin/env bash
# The compiler launcher when ccache is installed: ccache-launch.sh CHECKOUT COMPILER ARGS...
#
# Paths are taken relative to the checkout, so that another clone of the same sources hits
# the cache; units built on a precompiled header are cached too (the header's own macros
# and time stamps are left out of the key).
#
# A precompiled header is not the same file from one compilation to the next (g++ writes
# addresses into it), so the units built on it would miss the cache in every clone whose
# header was compiled rather than taken from the cache. Beside each precompiled header this
# writes "<header>.sum", which ccache hashes in its place (pch_external_checksum): the
# compiler's version, the header's command and the path and content of every file the
# header read, that is everything the header is made of. When the sum cannot be made, the
# header is left without one and ccache hashes the header itself.
set -u
checkout=$1
shift
export CCACHE_BASEDIR=$checkout
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_PCH_EXTSUM=true

# clang's precompiled header comes as "-Xclang -include -Xclang CHECKOUT/build…/cmake_pch.hxx",
# a path ccache does not know for one and so hashes as it stands: named from the build
# folder, where the compiler runs, it is the same in every clone.
fixed=()
for arg in "$@"; do
  if [[ $arg == "$checkout"/* && ${#fixed[@]} -ge 3 && ${fixed[-1]} == -Xclang &&
    ${fixed[-2]} == -include && ${fixed[-3]} == -Xclang ]]; then
    arg=$(realpath -m --relative-to="$PWD" -- "$arg")
  fi
  fixed+=("$arg")
done
set -- "${fixed[@]}"

out=""
depfile=""
prev=""
for arg in "$@"; do
  case $prev in
    -o) out=$arg ;;
    -MF) depfile=$arg ;;
  esac
  prev=$arg
done
case $out in
  *.gch | *.pch) ;;
  *) exec ccache "$@" ;;
esac

rm -f "$out.sum"
# clang's precompiled header names the absolute paths of the files it was made from and
# refuses to load once they are gone: taken from the cache, it would name another clone's.
# It is compiled here every time; the units built on it still hit the cache by its sum.
if [[ $out == *.pch ]]; then
  "$@" || exit
else
  ccache "$@" || exit
fi
[ -n "$depfile" ] && [ -f "$depfile" ] || exit 0
# The files a make-style dependency list names, after its target.
mapfile -t read_files < <(sed -e 's/\\$//' "$depfile" | tr ' ' '\n' | grep -v -e '^$' -e ':$')
[ ${#read_files[@]} -gt 0 ] || exit 0
args="$*"
# The list may come from the cache, written in another clone: the paths of the system's
# headers are kept, the others (the header CMake writes in the build folder) stand by their
# content alone.
sum=$(
  {
    "$1" --version
    echo "${args//$checkout/.}"
    printf '%s\n' "${read_files[@]}" | grep '^/usr/'
    cat -- "${read_files[@]}"
  } | sha256sum
) || exit 0
echo "${sum%% *}" > "$out.sum.new" && mv "$out.sum.new" "$out.sum"
exit 0
