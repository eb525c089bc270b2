#!/usr/bin/env bash
# Runs a test program cross-built for Windows under Wine, as CTest's
# emulator: its output with Linux line ends (the C runtime of Windows ends
# lines with CR LF, which would end up in the test names CTest reads from
# --gtest_list_tests), its exit code as it is. NUMERATE_WINE_LOCALE, when
# set, is Wine's locale (its ANSI code page follows it), given to Wine
# alone: this machine need not have that locale.
set -uo pipefail
wine=${NUMERATE_WINE:-$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)}
locale=()
[ -z "${NUMERATE_WINE_LOCALE:-}" ] || locale=(LANG="$NUMERATE_WINE_LOCALE" LC_ALL="$NUMERATE_WINE_LOCALE")
env "${locale[@]}" "$wine" "$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
status=${PIPESTATUS[0]}
wait
exit "$status"
