#!/usr/bin/env bash
# Checks that a section of a document names only what the tree holds: every `path` (with a
# slash or a file extension) is a file, every `Class::member` is a member named in a header that
# defines that class, and every other `name` is a word of src/ or tests/.
# Usage: check_doc_names.sh SOURCE_DIR DOCUMENT "SECTION TITLE"
set -euo pipefail
root=$1
doc=$2
title=$3
section=$(awk -v t="## $title" '$0 == t { on = 1; next } on && /^## / { exit } on' "$root/$doc")
[ -n "$section" ] || { echo "no section \"$title\" in $doc"; exit 1; }
missing=0
while IFS= read -r name; do
  if [[ $name == */* || $name =~ \.(h|cpp|md|sh|bash|txt|cmake)$ ]]; then
    [ -f "$root/$name" ] || { echo "$doc names $name: no such file"; missing=1; }
  elif [[ $name =~ ^([A-Za-z_][A-Za-z0-9_]*)::([A-Za-z_][A-Za-z0-9_]*)$ ]]; then
    class=${BASH_REMATCH[1]} member=${BASH_REMATCH[2]}
    headers=$(grep -rlE "^(class|struct) $class\b" "$root/src" --include=*.h || true)
    if [ -z "$headers" ] || ! grep -qw "$member" $headers; then
      echo "$doc names $name: no member $member of $class"
      missing=1
    fi
  elif [[ $name =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]]; then
    grep -rqw "$name" "$root/src" "$root/tests" || { echo "$doc names $name: not in src/ or tests/"; missing=1; }
  fi
done < <(grep -o '`[^`]*`' <<<"$section" | tr -d '`' | sort -u)
[ "$missing" -eq 0 ] && echo "every file and name of \"$title\" is in the tree"
exit "$missing"
