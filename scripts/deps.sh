#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when missing:
# the tests put ser2net in front of the simulated device, rsvg-convert renders
# the icon, groff checks the manual pages and bash-completion runs the
# completion of nolvane-cli in its test; the exporter reads its web
# configuration with libyaml and checks its bcrypt hashes with libcrypt, and
# its tests run Debian's prometheus and promtool.
# Sourced by run.sh and test.sh; usage: ensure_packages pkg...
set -euo pipefail

NOLVANE_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgtest-dev
    ser2net
    librsvg2-bin groff-base bash-completion
    libyaml-dev libcrypt-dev
    prometheus
)

# What scripts/lint-package.sh needs besides the build: the package build
# (dpkg-shlibdeps, file) and Debian's checks of the package, its desktop
# entry and its AppStream metadata, and systemd-analyze for the exporter's unit.
NOLVANE_PACKAGE_CHECK_PACKAGES=(
    dpkg-dev file
    lintian desktop-file-utils appstream
    systemd
)

ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
