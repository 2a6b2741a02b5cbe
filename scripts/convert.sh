#!/usr/bin/env bash
# Converts drawings: ./scripts/convert.sh /InFile in.dwg /OutFile out.dxf [/OutVer acad2018] [/BinDXF]
set -euo pipefail
cd "$(dirname "$0")/.."
echo "qm: the converter program is not yet available" >&2
exit 2
