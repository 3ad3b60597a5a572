#!/usr/bin/env bash
# Proves the README's two commands on a Debian 12 machine that holds nothing but apt, git and
# certificates, and proves the package's dependencies:
#   1. makes a minimal bookworm root with mmdebstrap (the tarball is cached between runs),
#   2. clones this checkout's HEAD into it,
#   3. in a private mount and process namespace (with /proc and /dev mounted inside) runs
#      scripts/test.sh, which must pass, then scripts/run.sh offscreen, which must still be
#      running after 20 s, then makes the .deb with cpack,
#   4. in a second fresh root, builds as a packager does, with Qt and the compiler alone (no
#      GoogleTest, no Google Benchmark: -DBUILD_TESTING=OFF -DVANTREL_BENCH=OFF), then installs
#      and uninstalls,
#   5. installs the .deb with apt-get into a third fresh root and runs the installed
#      `vantrel --version`, `vantrel-run --version` and `vantrel-run` on
#      examples/first-ride.scenario, whose protocol must match byte for byte.
# Prints one line of result. Exit status: 0 passed, 1 failed, 77 when this machine cannot run it
# (not root, no apt, or no Debian mirror reachable). The full log is kept in the cache folder.
#
# Environment: VANTREL_FRESH_CACHE (default /var/cache/vantrel-fresh), VANTREL_DEBIAN_MIRROR
# (default http://deb.debian.org/debian), VANTREL_DEBIAN_SECURITY (default
# http://deb.debian.org/debian-security), VANTREL_FRESH_MAX_AGE_DAYS (default 7: an older root
# tarball is made again, so the root follows the archive's updates).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
me=check-fresh-debian
cache=${VANTREL_FRESH_CACHE:-/var/cache/vantrel-fresh}
mirror=${VANTREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${VANTREL_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
max_age=${VANTREL_FRESH_MAX_AGE_DAYS:-7}
started=$(date +%s)

skip() { echo "$me: skipped: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "needs root (mmdebstrap, chroot and mount namespaces)"
command -v apt-get >/dev/null && [ -x /usr/lib/apt/apt-helper ] ||
  skip "needs a Debian host with apt"
probe=$(mktemp)
if ! timeout 60 /usr/lib/apt/apt-helper download-file "$mirror/dists/bookworm/InRelease" \
     "$probe" >/dev/null 2>&1; then
  rm -f "$probe"
  skip "no Debian mirror at $mirror"
fi
rm -f "$probe"

mkdir -p "$cache/archives"
# One run at a time: the runs share the tarball, the downloaded packages and the log.
exec 9>"$cache/lock"
flock 9
log=$cache/last-run.log
: >"$log"

work=$(mktemp -d /var/tmp/vantrel-fresh.XXXXXX)
stage="setting up"

# Mounts are made only inside the private namespaces, which end with their last process, so the
# host never sees one. Still, nothing is deleted while any mount is seen under the work folder,
# and the deletion does not cross into another file system.
remove_tree() {
  if awk -v w="$1/" 'index($5 "/", w) == 1 { found = 1 } END { exit !found }' \
       /proc/self/mountinfo; then
    echo "$me: left $1 in place: something is still mounted under it" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}
cleanup() { remove_tree "$work" || true; }
finish() {
  rc=$?
  trap - EXIT
  cleanup
  took=$(( $(date +%s) - started ))
  if [ $rc -eq 0 ]; then
    echo "$me: passed in ${took} s (test command, run command, package in a fresh root)"
  else
    echo "$me: FAILED while $stage after ${took} s (log: $log)"
    tail -n 40 "$log" >&2
  fi
  exit $rc
}
trap finish EXIT
# On a signal the namespace running now is ended (its processes and mounts with it) before the
# clean-up.
# (The script keeps no function-local variables: bash mishandles an exit from a trap inside them.)
inner=
stop() {
  # unshare ignores SIGTERM while it waits; killed, it takes its namespace's first process with it
  # (--kill-child), and with that one the whole namespace goes.
  [ -z "$inner" ] || { kill -KILL "$inner" 2>/dev/null; wait "$inner" 2>/dev/null || true; }
  stage="$stage (interrupted)"
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM

note() { echo "== $* ($(( $(date +%s) - started )) s)" >>"$log"; }

# Runs a shell command as root inside ROOT, in its own mount and process namespace: /proc and a
# small /dev (the usual character devices, its own pts and shm) are mounted there, the package
# cache folder is bound over the root's one, and the environment is a fresh login's. Every
# process in it ends with it, and its mounts with them.
in_root() {
  root=$1
  shift
  unshare --mount --pid --fork --kill-child --propagation private -- bash -euo pipefail -c '
    root=$1 archives=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
    for d in null zero full random urandom tty; do
      touch "$root/dev/$d"
      mount --bind "/dev/$d" "$root/dev/$d"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    ln -s pts/ptmx "$root/dev/ptmx"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -euo pipefail -c "$1"
  ' in-root "$root" "$cache/archives" "$*" >>"$log" 2>&1 &
  # Waiting in the background lets a signal reach the traps at once.
  inner=$!
  status=0
  wait "$inner" || status=$?
  inner=
  return $status
}

# A fresh root from the cached tarball of a minimal bookworm.
tarball=$cache/bookworm-apt-git-ca.tar
new_root() {
  root=$1
  mkdir "$root"
  tar -C "$root" --numeric-owner -xpf "$tarball"
  # Name resolution for apt, as a freshly installed machine has it.
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # The root's apt keeps what it downloads (the cache folder is shared between runs).
  rm -f "$root/etc/apt/apt.conf.d/docker-clean"
}

stage="making the minimal bookworm root"
if ! command -v mmdebstrap >/dev/null; then
  note "installing mmdebstrap"
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends mmdebstrap; } >>"$log" 2>&1
fi
if [ -z "$(find "$tarball" -mtime "-$max_age" 2>/dev/null)" ]; then
  note "mmdebstrap"
  mmdebstrap --variant=apt --include=git,ca-certificates bookworm "$work/root.tar" \
    "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
    "deb $security bookworm-security main" >>"$log" 2>&1
  mv "$work/root.tar" "$tarball"
else
  note "reusing $tarball"
fi

stage="cloning the checkout into the root"
new_root "$work/a"
head=$(git -C "$src" rev-parse HEAD)
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
  note "the checkout has uncommitted changes: testing its last commit $head only"
fi
git clone -q --no-hardlinks "$src" "$work/a/root/vantrel" >>"$log" 2>&1
git -C "$work/a/root/vantrel" checkout -q --detach "$head" >>"$log" 2>&1

stage="running the test command (scripts/test.sh) in the fresh root"
note "scripts/test.sh"
in_root "$work/a" 'cd /root/vantrel && scripts/test.sh'

stage="running the run command (scripts/run.sh) offscreen in the fresh root"
note "scripts/run.sh"
in_root "$work/a" '
  cd /root/vantrel
  QT_QPA_PLATFORM=offscreen scripts/run.sh >/tmp/run.log 2>&1 &
  pid=$!
  sleep 20
  if ! kill -0 $pid 2>/dev/null || [ "$(readlink /proc/$pid/exe)" != "$PWD/build/app/vantrel" ]
  then
    echo "the program is not running after 20 s:"
    cat /tmp/run.log
    exit 1
  fi
  echo "the program runs after 20 s"
  kill $pid
  wait $pid || true'

stage="making the package (cpack) in the fresh root"
note "cpack"
in_root "$work/a" 'cd /root/vantrel/build && cpack >/dev/null && ls vantrel_*.deb'
debs=("$work"/a/root/vantrel/build/vantrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]

stage="building as a packager does, with Qt alone, in a second fresh root"
note "packager build"
new_root "$work/c"
git clone -q --no-hardlinks "$src" "$work/c/root/vantrel" >>"$log" 2>&1
git -C "$work/c/root/vantrel" checkout -q --detach "$head" >>"$log" 2>&1
in_root "$work/c" '
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    g++ cmake ninja-build qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev help2man
  cd /root/vantrel
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DVANTREL_BENCH=OFF
  cmake --build build
  cmake --install build
  test -x /usr/local/bin/vantrel && test -x /usr/local/bin/vantrel-run
  test -s /usr/local/share/man/man1/vantrel.1.gz
  cmake --build build --target uninstall
  if [ -n "$(find /usr/local -type f)" ]; then find /usr/local -type f; exit 1; fi
  echo "built, installed and uninstalled without the test and benchmark libraries"'
remove_tree "$work/c"

stage="installing the package in a third fresh root"
note "apt-get install ./$(basename "${debs[0]}")"
new_root "$work/b"
cp "${debs[0]}" "$src/examples/first-ride.scenario" "$src/examples/first-ride.protocol" \
  "$work/b/root/"
in_root "$work/b" '
  cd /root
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./vantrel_*.deb'

stage="running the installed programs in the third root"
note "vantrel, vantrel-run"
in_root "$work/b" '
  cd /root
  vantrel --version
  vantrel-run first-ride.scenario >first-ride.out
  cmp first-ride.out first-ride.protocol
  echo "the installed vantrel-run writes the example protocol byte for byte"
  # The window program finds its libraries, its platform plugins and its fonts.
  QT_QPA_PLATFORM=offscreen vantrel >/tmp/vantrel.log 2>&1 &
  pid=$!
  sleep 5
  kill -0 $pid || { cat /tmp/vantrel.log; exit 1; }
  kill $pid
  wait $pid || true
  if QT_QPA_PLATFORM=xcb DISPLAY=:99 vantrel 2>/tmp/xcb.log; then exit 1; fi
  # The plugin and its libraries loaded when it gets as far as looking for the display.
  grep -q "could not connect to display" /tmp/xcb.log || { cat /tmp/xcb.log; exit 1; }
  echo "the xcb platform plugin loads (no display to connect to here)"
  fc-match "Liberation Sans" | grep -q Liberation
  vantrel-run --version'
stage="done"
