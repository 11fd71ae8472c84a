#!/usr/bin/env bash
# Checks the Debian package as Debian's own tools do: lintian must report no
# error and no warning, the desktop entry must pass desktop-file-validate,
# the AppStream metadata appstreamcli, every manual page must render without
# a warning, and the three programs must tell their version.
#
# usage: scripts/lint-package.sh [PACKAGE.deb]
# Without an argument it builds the package with scripts/package.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${NOLVANE_BUILD_PACKAGES[@]}" "${NOLVANE_PACKAGE_CHECK_PACKAGES[@]}"

package=${1:-}
if [ -z "$package" ]; then
    package=$(scripts/package.sh | tail -n 1)
fi
package=$(realpath "$package")

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"

echo "== desktop-file-validate"
desktop-file-validate "$unpacked/usr/share/applications/nolvane-config.desktop" ||
    fail "the desktop entry is not valid"

echo "== appstreamcli validate"
metainfo=("$unpacked"/usr/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "the package holds no AppStream metadata"
appstreamcli validate --no-net "${metainfo[@]}" || fail "the AppStream metadata is not valid"

echo "== Manual pages"
for program in nolvane-config nolvane-cli nolvane-sim nolvane-exporter; do
    page="$unpacked/usr/share/man/man1/$program.1.gz"
    [ -f "$page" ] || fail "$program has no manual page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
        fail "man could not render $page"
    [ -z "$warnings" ] || fail "the manual page of $program renders with warnings: $warnings"
done

echo "== --version"
for program in nolvane-config nolvane-cli nolvane-sim nolvane-exporter; do
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$unpacked/usr/bin/$program" --version) ||
        fail "$program --version failed"
    echo "$version"
    [ "$version" = "$program $(dpkg-deb -f "$package" Version)" ] ||
        fail "$program --version does not give the package's version"
done

echo "== systemd-analyze verify"
# The unit as installed, its ExecStart pointed at the unpacked program, which
# is not installed on this machine.
unit="$unpacked/usr/lib/systemd/system/nolvane-exporter.service"
[ -f "$unit" ] || fail "the package holds no nolvane-exporter.service"
[ -f "$unpacked/etc/default/nolvane-exporter" ] || fail "the package holds no /etc/default/nolvane-exporter"
dpkg-deb -I "$package" conffiles | grep -qx /etc/default/nolvane-exporter ||
    fail "/etc/default/nolvane-exporter is not a conffile"
units=$(mktemp -d)
sed "s|^ExecStart=/usr/bin/|ExecStart=$unpacked/usr/bin/|" "$unit" >"$units/nolvane-exporter.service"
verified=$(systemd-analyze verify --man=no "$units/nolvane-exporter.service" 2>&1) ||
    fail "systemd-analyze verify refuses the unit: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify warns about the unit: $verified"
rm -rf "$units"
systemd-analyze security --offline=yes "$unit" 2>/dev/null | tail -n 1 || true

echo "== lintian"
# Information tags are shown and allowed; errors and warnings fail. Those the
# package has, and why they stay:
#  - binary-has-unneeded-section .comment: cpack strips the symbols but keeps
#    the compilers' version notes, a few hundred bytes;
#  - spelling-error-in-binary Programm: the German texts of nolvane-cli, whose
#    words lintian takes for misspelt English.
lintian --display-info --fail-on error,warning "$package" || fail "lintian found errors or warnings"

echo "PASS: $(basename "$package") is lintian-clean"
