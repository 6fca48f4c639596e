# Sourced by the benchmark scripts: puts a table of figures into README.md
# between its two marker lines, "<!-- NAME: begin -->" and "<!-- NAME: end -->".
# The figures must be those of a commit, so the README is written only when
# no tracked file but README.md itself differs from HEAD; otherwise the
# table stays in the benchmark's log and this says why.
# Usage: readme_table REPOSITORY NAME TABLE-FILE
readme_table() {
  local repo=$1 name=$2 table=$3 readme="$1/README.md"
  if ! git -C "$repo" rev-parse --verify -q HEAD >/dev/null; then
    echo "not a git checkout: README.md left alone" >&2
    return 0
  fi
  if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no -- . ':!README.md')" ]; then
    echo "tracked files differ from HEAD: README.md left alone (the table is in $table)" >&2
    return 0
  fi
  if ! grep -qxF "<!-- $name: begin -->" "$readme" || ! grep -qxF "<!-- $name: end -->" "$readme"; then
    echo "README.md lacks the markers of $name: left alone" >&2
    return 1
  fi
  awk -v begin="<!-- $name: begin -->" -v end="<!-- $name: end -->" -v table="$table" '
    $0 == begin { print; while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip' "$readme" >"$readme.new"
  mv "$readme.new" "$readme"
  echo "README.md: $name written" >&2
}

# The line that heads each table: when and where it was measured.
readme_table_stamp() { # repository what
  echo "$2, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$1" rev-parse --short=12 HEAD), $(wine --version), $(nproc) processors"
}
