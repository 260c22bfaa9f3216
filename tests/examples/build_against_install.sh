#!/bin/sh
# Installs the built tree into a fresh prefix and builds an example against
# it as a user would: a separate CMake project with find_package (whose own
# tests it runs), and the same source once more with the pkg-config files and
# the compiler alone.
#   build_against_install.sh BUILD_DIR EXAMPLE_DIR WORK_DIR CXX "CXXFLAGS"
set -eu
build=$1 example=$2 work=$3 cxx=$4 flags=$5
name=$(basename "$example")
rm -rf "$work/prefix" "$work/build-$name"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$example" -B "$work/build-$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/build-$name"
# shellcheck disable=SC2046,SC2086
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
  "$cxx" -std=c++20 $flags -o "$work/build-$name/$name-pkgconfig" "$example"/*.cpp \
  $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs keyecho-toolkit-host)
# The example's own tests: its recorded sessions through the package's
# vantrel_add_tests and the installed vantrel.
ctest --test-dir "$work/build-$name" --output-on-failure
echo "built and tested $name against $work/prefix (CMake package and pkg-config)"
