#!/usr/bin/env bash
# Checks the AppStream description, the manual page and the program's own
# answers to --version and --help against each other.
#   check-metadata.sh METAINFO MANPAGE PROGRAM
set -uo pipefail
metainfo=$1
manpage=$2
program=$3
fail=0
bad() { echo "metadata: $*" >&2; fail=1; }

for tool in appstreamcli man; do
    command -v $tool >/dev/null || { bad "$tool is missing (scripts/packages lists its package)"; exit 1; }
done
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null 2>&1 \
    || { appstreamcli validate --no-net --pedantic "$metainfo" >&2; bad "$metainfo does not validate"; }

# The page renders without a single warning from groff.
warnings=$(MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || bad "$manpage: $warnings"
MANWIDTH=80 man -l "$manpage" 2>/dev/null | grep -q '^NAME' || bad "$manpage renders no NAME section"

# One version everywhere: the program, the page's footer and the newest release.
version=$("$program" --version) || bad "$program --version failed"
[[ "$version" == "Velmora Copier 1.2" ]] || bad "--version says '$version'"
number=${version##* }
grep -q "\"Velmora Copier $number\"" "$manpage" || bad "$manpage is not for version $number"
grep -q "<release version=\"$number\"" "$metainfo" || bad "$metainfo has no release $number"
"$program" --help | grep -q -- '--version' || bad "--help does not list --version"

# Anything else: one line on the error stream, status 2, no window.
for args in "--bogus" "file.jpg" "--help --version"; do
    # shellcheck disable=SC2086
    err=$(timeout 10 "$program" $args 2>&1 >/dev/null)
    status=$?
    [[ $status -eq 2 ]] || bad "'$args' exits with $status, not 2"
    [[ $(printf '%s\n' "$err" | wc -l) -eq 1 && -n "$err" ]] || bad "'$args' says '$err', not one line"
done

((fail == 0)) && echo "metadata: metainfo, manual page and --version/--help agree"
exit $fail
