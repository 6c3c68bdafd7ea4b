#!/usr/bin/env bash
# The layering check passes on this tree and names each offending include in
# a small tree built to break every kind of rule once.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/check-layers
"$check" "$root"

tree=$(mktemp -d /tmp/velmora-layers.XXXXXX)
trap 'rm -rf "$tree"' EXIT
put() { mkdir -p "$(dirname "$tree/$1")"; printf '%s\n' "$2" >"$tree/$1"; }
put platform/rtl/A.cpp '#include "platform/win/gdi/WinGdi.h"'
put platform/win/gdi/B.cpp '#include "platform/rtl/AnsiString.h"
#include "platform/vcl/graphics/TBitmap.h"'
put platform/vcl/forms/C.cpp '#include <QWidget>'
put platform/win/core/O.cpp '#include <QtGlobal>
#include <quadmath.h>'
put platform/vcl/forms/qt/D.cpp '#include <QtWidgets/QWidget>
#include "platform/win/core/Windows.h"'
put platform/twain/protocol/E.h '#include "platform/rtl/AnsiString.h"'
put platform/twain/dsm/F.cpp '#include "platform/twain/protocol/E.h"
#include "platform/twain/sources/sane/G.h"'
put platform/twain/sources/sane/G.h '#include "platform/vcl/forms/TForm.h"'
put twain/H.cpp '#include "../app/I.h"'
put app/I.h '#include "twain/H.h"'
put app/P.cpp '#include "tests/twain/DibFixture.h"'
put components/edit/J.cpp '#include "twain/TTwainScanner.h"'
put print/K.cpp '#include "components/edit/J.h"'
put twain/M.cpp '#include "platform/win/gdi/GdiPixels.h"'
put platform/vcl/graphics/N.cpp '#include "platform/win/gdi/GdiPixels.h"'
put tests/L.cpp '#include "app/I.h"
#include <QWidget>'

if out=$("$check" "$tree"); then
    echo "check-layers passed a tree that breaks the layers" >&2
    exit 1
fi
expected=(
    "platform/rtl/A.cpp:1: #include \"platform/win/gdi/WinGdi.h\": platform/rtl/ may not include platform/win/"
    "platform/win/gdi/B.cpp:2: #include \"platform/vcl/graphics/TBitmap.h\": platform/win/ may not include platform/vcl/"
    "platform/vcl/forms/C.cpp:1: #include <QWidget>: Qt headers only in platform/vcl/*/qt/"
    "platform/win/core/O.cpp:1: #include <QtGlobal>: Qt headers only in platform/vcl/*/qt/"
    "platform/twain/protocol/E.h:1: #include \"platform/rtl/AnsiString.h\": platform/twain/protocol/ may not include platform/rtl/"
    "platform/twain/dsm/F.cpp:2: #include \"platform/twain/sources/sane/G.h\": platform/twain/dsm/ may not include platform/twain/sources/"
    "platform/twain/sources/sane/G.h:1: #include \"platform/vcl/forms/TForm.h\": platform/twain/sources/ may not include platform/vcl/"
    "twain/H.cpp:1: #include \"../app/I.h\": twain/ may not include app/"
    "app/P.cpp:1: #include \"tests/twain/DibFixture.h\": app/ may not include tests/"
    "components/edit/J.cpp:1: #include \"twain/TTwainScanner.h\": components/ may not include twain/"
    "print/K.cpp:1: #include \"components/edit/J.h\": print/ may not include components/"
    "twain/M.cpp:1: #include \"platform/win/gdi/GdiPixels.h\": platform/win/gdi/GdiPixels.h is private to platform/win/gdi/ and platform/vcl/"
)
status=0
for line in "${expected[@]}"; do
    grep -qxF "$line" <<<"$out" || { echo "missing: $line" >&2; status=1; }
done
# One fault for each, nothing about the allowed includes or the tests.
faults=$(grep -c ': #include ' <<<"$out")
[[ $faults == "${#expected[@]}" ]] || { echo "expected ${#expected[@]} faults, got $faults:" >&2; echo "$out" >&2; status=1; }
exit $status
