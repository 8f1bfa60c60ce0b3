#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing, and says
# which in one line. The output of apt-get and dpkg goes to the file given, if any.
set -euo pipefail
chatter="${1:-/dev/stdout}"
packages=(cmake make g++ libboost-filesystem-dev libboost-system-dev libboost-locale-dev
          libgtest-dev util-linux)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
    echo "Debian packages: all there."
    exit 0
fi
echo "Debian packages: installing ${missing[*]} ..."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
{
    echo "==> apt-get install ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
} >>"$chatter" 2>&1
