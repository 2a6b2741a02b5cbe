#!/bin/sh
# The compiler cache in front of every compile: kv_ccache.sh CCACHE SOURCE_DIR COMPILER ARGS...
#
# The cache sees paths relative to the project, so a clone in another folder hits what an earlier
# clone of the same sources put in it. Results are keyed by the bytes of every header the compiler
# read (depend mode), never by the preprocessed text: a precompiled header records the exact
# headers it was made from, and one taken from the cache by its preprocessed text alone can name
# other bytes than those on disk. The precompiled headers need the cache to take their defines and
# time stamps as they are.
ccache=$1
export CCACHE_BASEDIR="$2"
shift 2
export CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_DEPEND=true

out=
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && out=$argument
  previous=$argument
done

case "$out" in
  *.pch)
    # A precompiled header names the full paths of the headers it was made from, and the compiler
    # reads them again through it: one made in another folder fails once that folder is gone. So
    # it is cached for its own build folder only, and its users, which are the same whatever
    # folder made it, know it by a checksum of the headers it holds instead of its bytes (their own
    # key holds the bytes of every header they read through it). The folder enters the key through
    # a file naming the header's path: ccache hashes the working folder only for compiles with
    # debug information, so a Release folder's header was served to every other Release folder.
    where="$out.where"
    [ -f "$where" ] && [ "$(cat "$where")" = "$PWD/$out" ] || printf '%s\n' "$PWD/$out" > "$where"
    CCACHE_EXTRAFILES="$where" "$ccache" "$@" || exit
    header=${out%.pch}
    sum=$(cksum < "$header")
    [ -f "$out.sum" ] && [ "$(cat "$out.sum")" = "$sum" ] || printf '%s\n' "$sum" > "$out.sum"
    ;;
  *)
    export CCACHE_NOHASHDIR=true CCACHE_PCH_EXTSUM=true
    exec "$ccache" "$@"
    ;;
esac
