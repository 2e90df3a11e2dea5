#!/bin/sh
# Fails when the objects of a layer use a symbol that a layer they must not
# reach defines: what a declaration written by hand (any namespace, extern "C",
# an asm name) still links, since every lower archive is on the link line.
# Only strong global definitions count (T D B R G S C); weak and unique ones
# (W V u) are the template and inline copies every layer compiles for itself.
#
#   CheckLayerSymbols.sh [--nm NM] [--demangle CXXFILT] [--stamp FILE]
#       --layer NAME [--stands-on TEXT] ITEM...
#       --must-not-use NAME ITEM... [--must-not-use ...] [--layer ...]
# An ITEM is FOLDER=FILE: an archive or an object, FOLDER the source folder
# its objects are compiled from. Each use is printed as
#   <folder>/<source> (<library>) uses <symbol> of <folder>/<source> (<library>)
# Without one, the stamp file is written.
set -eu
LC_ALL=C
export LC_ALL
tab=$(printf '\t')
nm=nm
demangle=cat
stamp=
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "CheckLayerSymbols: $*" >&2
  exit 2
}

# One "<symbol>\t<folder>/<source> (<library>)" line per symbol of an item
# that the nm options select and whose type matches the pattern.
symbols() {
  item=$1 types=$2
  shift 2
  case $item in *=*) ;; *) fail "not FOLDER=FILE: $item" ;; esac
  folder=${item%%=*}
  file=${item#*=}
  [ -f "$file" ] || fail "no such file: $file"
  case $file in
    *.a) library=$(basename "$file" .a); library=${library#lib} ;;
    */*.dir/*) library=${file%.dir/*}; library=${library##*/} ;;
    *) library= ;;
  esac
  "$nm" -P -A "$@" "$file" > "$work/nm" || fail "$nm could not read $file"
  awk -v folder="$folder" -v library="${library:+ ($library)}" -v types="$types" '
    $3 ~ types {
      member = $1
      sub(/:$/, "", member)
      if (member ~ /\]$/) { sub(/^.*\[/, "", member); sub(/\]$/, "", member) } else { sub(/^.*\//, "", member) }
      sub(/\.o(bj)?$/, "", member)
      print $2 "\t" folder "/" member library
    }' "$work/nm"
}

layer=
failed=0
: > "$work/uses"
: > "$work/defined"

# The uses of the layer read so far that meet a definition it must not reach.
check_layer() {
  [ -n "$layer" ] || return 0
  sort -t "$tab" -k1,1 "$work/uses" > "$work/uses.sorted"
  sort -t "$tab" -k1,1 -u "$work/defined" > "$work/defined.sorted"
  join -t "$tab" "$work/uses.sorted" "$work/defined.sorted" |
    awk -F "$tab" '{ print $2 " uses " $1 " of " $3 }' | sort -u > "$work/found"
  if [ -s "$work/found" ]; then
    "$demangle" < "$work/found"
    echo "$layer must not use what is defined in $(paste -sd '|' "$work/unreachable" | sed 's/|/ or /g')${stands_on:+; it stands on $stands_on}."
    failed=1
  fi
  : > "$work/uses"
  : > "$work/defined"
}

side=
while [ $# -gt 0 ]; do
  case $1 in
    --nm) nm=$2; shift 2 ;;
    --demangle) demangle=$2; shift 2 ;;
    --stamp) stamp=$2; shift 2 ;;
    --layer)
      check_layer
      layer=$2 side=uses stands_on=
      : > "$work/unreachable"
      shift 2 ;;
    --stands-on) stands_on=$2; shift 2 ;;
    --must-not-use)
      [ -n "$layer" ] || fail "--must-not-use before --layer"
      echo "$2" >> "$work/unreachable"
      side=defined
      shift 2 ;;
    *)
      case $side in
        uses) symbols "$1" '^U$' --undefined-only >> "$work/uses" ;;
        defined) symbols "$1" '^[BCDGRST]$' --defined-only --extern-only >> "$work/defined" ;;
        *) fail "an item before --layer: $1" ;;
      esac
      shift ;;
  esac
done
check_layer

[ "$failed" -eq 0 ] || exit 1
[ -z "$stamp" ] || touch "$stamp"
