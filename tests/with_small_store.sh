#!/usr/bin/env bash
# with_small_store.sh SIZE COMMAND...: runs COMMAND with VANTREL_STORE_DIR on a tmpfs of SIZE
# (for instance 4m), a disk that fills quickly. The tmpfs lives in a mount namespace of its own,
# so nothing outside sees it and it goes when the command ends. Exits 77 (skipped) where no
# such namespace can be made.
set -u
size=$1
shift
if [ -z "${VANTREL_SMALL_STORE:-}" ]; then
  flags=-m
  [ "$(id -u)" = 0 ] || flags=-rm
  if ! unshare $flags true 2>/dev/null; then
    echo "with_small_store: cannot make a mount namespace here; skipped"
    exit 77
  fi
  VANTREL_SMALL_STORE=$size exec unshare $flags "$0" "$size" "$@"
fi
dir=$(mktemp -d)
trap 'umount "$dir" 2>/dev/null; rmdir "$dir"' EXIT
if ! mount -t tmpfs -o "size=$size" tmpfs "$dir"; then
  echo "with_small_store: cannot mount a tmpfs here; skipped"
  exit 77
fi
VANTREL_STORE_DIR=$dir "$@"
