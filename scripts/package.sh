#!/usr/bin/env bash
# Builds the Debian package of the tool and the simulated device in
# build/package and prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
# cpack finds the executables with file and their library dependencies with
# dpkg-shlibdeps (dpkg-dev).
ensure_packages "${NOLVANE_BUILD_PACKAGES[@]}" dpkg-dev file

# Debian's own compiler and linker flags, with every hardening feature
# (stack protector, fortified functions, read-only relocations, immediate
# binding), as a package built by dpkg-buildpackage would have them.
flags() {
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"
}
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOLVANE_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build build/package
(cd build/package && cpack -G DEB >/dev/null)

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/package/CPackConfig.cmake)
arch=$(dpkg --print-architecture)
package="build/package/nolvane-config_${version}_${arch}.deb"
if [ ! -f "$package" ]; then
    echo "cpack did not produce $package" >&2
    exit 1
fi
echo "$package"
