# Debian packages for the scripts in tools/ (and cmake/get-wayland-protocols.sh) that need
# some; sourced, never run.
#   missing_packages NAME...  sets the array `missing` to those not installed
#   apt_install NAME...       installs them quietly with apt-get, through sudo
#                             unless root; where there is no apt-get it names
#                             them and exits
#   install_missing NAME...   installs those of NAME... not installed yet
# `sudo` is the prefix for commands that need root: empty when root already.

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

missing_packages() {
  missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
}

apt_install() {
  if ! command -v apt-get >/dev/null; then
    echo "Please install these packages with your system's package manager: $*" >&2
    exit 1
  fi
  echo "Installing: $*"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

install_missing() {
  missing_packages "$@"
  if [ ${#missing[@]} -gt 0 ]; then apt_install "${missing[@]}"; fi
}
