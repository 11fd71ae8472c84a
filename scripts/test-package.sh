#!/usr/bin/env bash
# Proves that the Debian package installs and runs on a fresh Debian 12
# machine: checks the package's contents and desktop entry, installs it with
# apt into a copy of a minimal Debian 12 root (made once with debootstrap),
# which pulls in its dependencies, and starts both programs there.
#
# usage: scripts/test-package.sh [PACKAGE.deb]
# Without an argument it builds the package with scripts/package.sh first.
# NOLVANE_DEB12_ROOT names the pristine root (default /tmp/nolvane-deb12); it
# is made when missing and never changed, each run installs into a copy.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages debootstrap desktop-file-utils

package=${1:-}
if [ -z "$package" ]; then
    package=$(scripts/package.sh | tail -n 1)
fi
package=$(realpath "$package")

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "== Package contents"
contents=$(dpkg-deb -c "$package")
for path in ./usr/bin/nolvane-config ./usr/bin/nolvane-cli ./usr/bin/nolvane-sim \
    ./usr/share/applications/nolvane-config.desktop \
    ./usr/share/icons/hicolor/32x32/apps/nolvane-config.png \
    ./usr/share/icons/hicolor/scalable/apps/nolvane-config.svg \
    ./usr/share/man/man1/nolvane-config.1.gz ./usr/share/man/man1/nolvane-cli.1.gz \
    ./usr/share/man/man1/nolvane-sim.1.gz \
    ./usr/share/bash-completion/completions/nolvane-cli \
    ./usr/bin/nolvane-exporter ./usr/share/man/man1/nolvane-exporter.1.gz \
    ./usr/share/bash-completion/completions/nolvane-exporter \
    ./usr/lib/systemd/system/nolvane-exporter.service ./etc/default/nolvane-exporter \
    ./usr/share/doc/nolvane-config/copyright ./usr/share/doc/nolvane-config/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    grep -q "$library" <<<"$depends" || fail "$library is not among the dependencies"
done

unpacked=$(mktemp -d)
root=""
cleanup() {
    rm -rf "$unpacked"
    if [ -n "$root" ]; then
        for mount in dev/pts proc; do
            if mountpoint -q "$root/$mount" 2>/dev/null; then
                "${as_root[@]}" umount "$root/$mount"
            fi
        done
        "${as_root[@]}" rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
dpkg-deb -x "$package" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/nolvane-config.desktop" ||
    fail "the desktop entry is not valid"

pristine=${NOLVANE_DEB12_ROOT:-/tmp/nolvane-deb12}
if [ ! -x "$pristine/usr/bin/apt-get" ]; then
    echo "== Making a minimal Debian 12 root in $pristine"
    "${as_root[@]}" debootstrap --variant=minbase bookworm "$pristine" http://deb.debian.org/debian
fi
root=$(mktemp -d /tmp/nolvane-deb12-test.XXXXXX)
"${as_root[@]}" cp -a "$pristine/." "$root/"
"${as_root[@]}" cp /etc/resolv.conf "$root/etc/resolv.conf"
# The simulated device needs pseudo-terminals, apt needs /proc. The root's
# own /dev/ptmx opens them in the bound /dev/pts.
"${as_root[@]}" mount -t proc proc "$root/proc"
"${as_root[@]}" mount --bind /dev/pts "$root/dev/pts"
"${as_root[@]}" cp "$package" "$root/tmp/"
in_root() {
    "${as_root[@]}" chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

echo "== Installing $(basename "$package") with its dependencies"
in_root apt-get update -q >/dev/null
in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$package")" |
    grep -E '^(Setting up nolvane|[0-9]+ upgraded)' || true
in_root dpkg-query -W -f='${Status}\n' nolvane-config | grep -q 'install ok installed' ||
    fail "the package did not install"
# The exporter's service is installed, not enabled: the administrator
# enables it (README, "Monitoring").
[ -f "$root/usr/lib/systemd/system/nolvane-exporter.service" ] ||
    fail "nolvane-exporter.service is not installed"
if [ -e "$root/etc/systemd/system/multi-user.target.wants/nolvane-exporter.service" ]; then
    fail "nolvane-exporter.service was enabled by the installation"
fi

echo "== Libraries"
for program in nolvane-config nolvane-cli nolvane-sim; do
    if in_root ldd "/usr/bin/$program" | grep 'not found'; then
        fail "$program misses a library"
    fi
done

echo "== nolvane-cli --help"
in_root nolvane-cli --help >"$unpacked/cli.out" 2>&1 ||
    fail "nolvane-cli --help failed: $(cat "$unpacked/cli.out")"
head -n 1 "$unpacked/cli.out"

echo "== --version"
for program in nolvane-config nolvane-cli nolvane-sim; do
    in_root "$program" --version || fail "$program --version failed"
done

echo "== Manual pages"
in_root apt-get install -y -q --no-install-recommends man-db >/dev/null
for program in nolvane-config nolvane-cli nolvane-sim; do
    in_root man -P cat "$program" >"$unpacked/man.out" 2>&1 ||
        fail "man $program failed: $(cat "$unpacked/man.out")"
    head -n 4 "$unpacked/man.out"
done

echo "== nolvane-sim --help"
in_root nolvane-sim --help >"$unpacked/sim.out" 2>&1 ||
    fail "nolvane-sim --help failed: $(cat "$unpacked/sim.out")"
head -n 3 "$unpacked/sim.out"

# Starts nolvane-config in the root with these environment settings while a
# simulated device serves COM9, stops it after 5 s and fails unless it was
# still running then and reported no missing part.
run_config() {
    local output="$unpacked/config.out"
    local status=0
    in_root sh -c 'mkdir -p -m 0700 /run/user/0 /tmp/ports
        (sleep 7; echo quit) | nolvane-sim --link /tmp/ports/ttyUSB0 >/tmp/sim.out 2>&1 &
        for i in 1 2 3 4 5 6 7 8 9 10; do [ -e /tmp/ports/ttyUSB0 ] && break; sleep 0.2; done
        [ -e /tmp/ports/ttyUSB0 ] || { cat /tmp/sim.out; exit 2; }
        status=0
        env XDG_RUNTIME_DIR=/run/user/0 NOLVANE_DEVICE_DIR=/tmp/ports "$@" \
            timeout 5 nolvane-config || status=$?
        wait
        sed "s/^/nolvane-sim: /" /tmp/sim.out
        exit $status' run-config "$@" >"$output" 2>&1 || status=$?
    cat "$output"
    # 124 is timeout's own status: the program was still running when stopped.
    [ "$status" -eq 124 ] || fail "nolvane-config ended with status $status before it was stopped"
    if grep -Eiq 'error while loading|could not (load|find)|cannot open|not found' "$output"; then
        fail "nolvane-config reported a missing part"
    fi
}

echo "== nolvane-config on the offscreen platform, beside a simulated device"
run_config QT_QPA_PLATFORM=offscreen

echo "== nolvane-config on an X display (Xvfb), as on a desktop"
in_root apt-get install -y -q --no-install-recommends xvfb xauth >/dev/null
run_config xvfb-run -a

echo "== Removing the package"
in_root apt-get purge -y -q nolvane-config >/dev/null
[ ! -e "$root/usr/bin/nolvane-config" ] || fail "the package left /usr/bin/nolvane-config behind"

echo "PASS: $(basename "$package") installs, runs and goes on a fresh Debian 12"
