#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the program need, only
# those that are missing. Run as root.
set -euo pipefail

# Qt Charts (the dashboard's bar chart) needs Qt OpenGL's CMake files, which its package
# does not pull in. libxlsxwriter writes the spreadsheet exports. lld links our executables in a quarter of the default linker's time.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config ccache lld
  qt6-base-dev libqt6sql6-sqlite qt6-qpa-plugins libpcre2-dev qt6-charts-dev libqt6opengl6-dev
  libxlsxwriter-dev)
# Qt's own texts (dialogs, standard buttons) in French.
RUN_PACKAGES=(xvfb xauth qt6-translations-l10n)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev llvm-14 clang-format-14 clang-tidy-14
  xvfb xauth libreoffice-writer-nogui libreoffice-calc-nogui qt6-translations-l10n poppler-utils
  postgresql-15 libqt6sql6-psql)

want=("${BUILD_PACKAGES[@]}")
case "${1:-}" in
  --test) want+=("${TEST_PACKAGES[@]}") ;;
  --run) want+=("${RUN_PACKAGES[@]}") ;;
  --postgresql) want+=(postgresql-15 libqt6sql6-psql) ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
