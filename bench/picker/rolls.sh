# shellcheck shell=bash disable=SC2154 # $work is the sourcing script's
# Sourced by the picker's comparison scripts: `picker_roll TOOL KIND` prints the folder of a roll
# of 30 distinct items of KIND (picker_grid --make-seed), made by the picker_grid program TOOL
# unless it is there. The rolls take minutes to make: with PICKER_SEEDS=DIR they are made there
# once and kept, else in the script's $work.
picker_roll() {
  local dir="${PICKER_SEEDS:-$work}/seed-$2"
  if [[ ! -d $dir ]]; then
    rm -rf "$dir.part"
    "$1" --make-seed "$dir.part" 30 "$2" >&2 || { echo "bench: cannot make a $2 roll" >&2 && exit 1; }
    mv "$dir.part" "$dir"
  fi
  echo "$dir"
}
