#!/usr/bin/env bash
# Runs a test program cross-built for Windows under Wine, as CTest's
# emulator: its output with Linux line ends (the C runtime of Windows ends
# lines with CR LF, which would end up in the test names CTest reads from
# --gtest_list_tests), its exit code as it is.
set -uo pipefail
wine=${NUMERATE_WINE:-$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)}
"$wine" "$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
status=${PIPESTATUS[0]}
wait
exit "$status"
