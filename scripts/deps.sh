#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing, and says
# which in one line. The output of apt-get and dpkg goes to the file given, if any.
# Exit status: 0 all there or installed, 1 apt-get failed (its output is in that file), 2 this
# account may not install them: the missing packages and the command are on standard error.
set -euo pipefail
chatter="${1:-/dev/stdout}"
# clang and its sanitizer runtimes build the sanitizer tree; g++ builds the rest.
packages=(cmake make g++ clang libclang-rt-14-dev libboost-filesystem-dev libboost-system-dev
          libboost-locale-dev libgtest-dev util-linux)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
    echo "Debian packages: all there."
    exit 0
fi

# Root installs itself, any other account through sudo that asks no password: a prompt would
# hold the run, so -n answers at once instead.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null || ! sudo -n true 2>/dev/null; then
        install="apt-get install --no-install-recommends ${missing[*]}"
        command -v sudo >/dev/null && install="sudo $install"
        {
            echo "Debian packages missing: ${missing[*]}"
            echo "This account may not install them (it is not root, and sudo is not there or"
            echo "asks for a password). Install them as root, then run this again:"
            echo "    $install"
        } >&2
        exit 2
    fi
    as_root=(sudo -n)
fi
echo "Debian packages: installing ${missing[*]} ..."
{
    echo "==> apt-get install ${missing[*]}"
    "${as_root[@]}" apt-get update -qq &&
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}"
} >>"$chatter" 2>&1 || exit 1
