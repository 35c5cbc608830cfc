#!/usr/bin/env bash
# The house rules a compiler does not check: every project header is included one way (by the
# same path from its library's include root, never through a relative path); the core
# includes the editor toolkit in one place only; every C++ source follows .clang-format.
# Exit 1 with the offending lines when a rule is broken.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '^third_party/' || true)

# Project headers by file name; two files of one name could not both be reached by name.
dupes=$(git ls-files -co --exclude-standard -- '*.h' | grep -v '^third_party/' | xargs -n1 basename | sort | uniq -d)
if [[ -n "$dupes" ]]; then
  echo "headers that share a file name: $dupes"
  status=1
fi
headers=$(git ls-files -co --exclude-standard -- '*.h' | grep -v '^third_party/' | xargs -n1 basename | sort -u)

# One header, one way: a project header is always named by the same path from its library's
# include root (quotes or angle brackets alike), never through a relative path.
spellings=$(grep -ohE '^\s*#\s*include\s*["<][^">]+[">]' "${sources[@]}" | sed -E 's/^\s*#\s*include\s*["<]([^">]+)[">]/\1/' | sort -u)
for h in $headers; do
  ways=$(grep -E "(^|/)${h//./\\.}\$" <<<"$spellings" || true)
  if (($(grep -c . <<<"$ways") > 1)) || grep -q '\.\./' <<<"$ways"; then
    echo "$h is included as: $(echo $ways)"
    status=1
  fi
done

# The core knows no screen but for the plug-in object's own editor.
toolkit=$(git ls-files -- 'framework/graphics/*.h' | xargs -n1 basename | sed 's/\./\\./g' | paste -sd'|')
if bad=$(grep -nE "#\s*include\s*[\"<]([^\">]*/)?($toolkit)[\">]" framework/core/*.cpp framework/core/*.h | grep -v '^framework/core/IPlugBase.cpp:'); then
  echo "the core includes the editor toolkit outside IPlugBase.cpp:"
  echo "$bad"
  status=1
fi

# The house format.
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/zv-format.$$; then
  echo "sources that do not follow .clang-format (clang-format -i FILE):"
  grep -oE '^[^:]+\.(cpp|h)' /tmp/zv-format.$$ | sort -u
  status=1
fi
rm -f /tmp/zv-format.$$
((status == 0)) && echo "house check: includes one way, core without the toolkit but in IPlugBase.cpp, format followed"
exit $status
