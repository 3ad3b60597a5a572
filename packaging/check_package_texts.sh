#!/bin/sh
# Checks the package's generated texts: the copyright file carries the licence's every line, the
# changelog is compressed for Debian and starts with the project's version, and each manual page
# is compressed, names its program and carries the version.
# usage: check_package_texts.sh BUILD-DIR LICENSE "PROGRAMS" VERSION
set -eu
dir=$1 license=$2 programs=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

copyright=$dir/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright: not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "copyright: no Expat licence"
holder=$(sed -n 's/^Copyright (c) //p' "$license")
grep -qx "Copyright: $holder" "$copyright" || fail "copyright: holder \"$holder\" missing"
tail -n +4 "$license" | while IFS= read -r line; do
  [ -z "$line" ] && continue
  grep -qxF " $line" "$copyright" || fail "copyright: licence line missing: $line"
done

first=$(gzip -dc "$dir/changelog.gz" | head -n 1)
[ "$first" = "vantrel ($version) bookworm; urgency=medium" ] || fail "changelog.gz starts with: $first"

for p in $programs; do
  page=$dir/$p.1.gz
  [ -s "$page" ] || fail "$page is missing"
  gzip -dc "$page" | grep -q "^\.TH \"\?$(echo "$p" | tr a-z- A-Z-)\"\? \"\?1\"\? .*$version" ||
    fail "$p.1: no title line with version $version"
  gzip -dc "$page" | grep -q "^$p \\\\- " || fail "$p.1: no NAME line"
  gzip -dc "$page" | grep -qF -- '\-\-version' || fail "$p.1: the options are not listed"
done
echo "package texts: copyright, changelog and $(echo $programs | wc -w) manual page(s) sound"
