#!/bin/sh
# Runs a command with a TMPDIR of at least <length> characters, made for it below the temporary
# folder it was given, so that every path a test makes below TMPDIR is as long as a user's long
# temporary folder makes it (a socket path holds 107 bytes):
#   long-tmpdir-run.sh <length> <command> [args...]
# Fails when the command fails or leaves anything in that TMPDIR; removes it either way.
set -u
length=$1
shift
base=$(mktemp -d "${TMPDIR:-/tmp}/dud-long.XXXXXX") || exit 1
trap 'rm -rf "$base"' EXIT
long="$base/l"
while [ ${#long} -lt "$length" ]; do
    long="${long}l"
done
mkdir "$long" || exit 1
echo "long-tmpdir-run.sh: TMPDIR of ${#long} characters: $long"
TMPDIR=$long "$@"
rc=$?
left=$(ls -A "$long")
if [ -n "$left" ]; then
    echo "long-tmpdir-run.sh: left in $long:" >&2
    printf '%s\n' "$left" >&2
    [ $rc -ne 0 ] || rc=1
fi
exit $rc
