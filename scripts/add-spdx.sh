#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the SPDX licence line (MIT) at the head of every tracked source file that lacks it:
# C++ files as a // comment on the first line; shell, CMake, Python and completion scripts as a
# # comment, after the shebang or #compdef line where there is one. Generated files (.inc) are
# left to their generator. Idempotent: run it again after adding or moving files.
#
#   bash scripts/add-spdx.sh           add the line where it is missing
#   bash scripts/add-spdx.sh --check   only list the files without it; fail if there are any
set -euo pipefail
cd "$(dirname "$0")/.."

tag="SPDX-License-Identifier: MIT"
check=0
[[ ${1:-} == --check ]] && check=1

missing=0
while IFS= read -r -d '' file; do
  [[ -f $file ]] || continue
  head -n 3 -- "$file" | grep -qF "$tag" && continue
  missing=$((missing + 1))
  if ((check)); then
    echo "$file"
    continue
  fi
  case $file in
    *.cpp | *.hpp) line="// $tag" ;;
    *) line="# $tag" ;;
  esac
  first=$(head -n 1 -- "$file")
  if [[ $first == '#!'* || $first == '#compdef'* ]]; then
    sed -i "1a $line" -- "$file"
  else
    sed -i "1i $line" -- "$file"
  fi
done < <(git ls-files -z -- '*.cpp' '*.hpp' '*.sh' '*.cmake' '*.py' 'CMakeLists.txt' '*/CMakeLists.txt' \
  'completions/*')

if ((check && missing > 0)); then
  echo "add-spdx: $missing file(s) above lack \"$tag\"; run bash scripts/add-spdx.sh" >&2
  exit 1
fi
((check)) || echo "add-spdx: added the line to $missing file(s)"
