#!/usr/bin/env bash
# Installs every build and run dependency of Zorvan from Debian's archive.
# Idempotent: when everything is present it touches no network and takes well
# under a second. Packages not in bookworm (header-only libraries, and the
# sources of Dear ImGui and Recast/Detour) come from trixie through a private
# apt configuration kept under build/deps, never from the system's sources.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${ZV_DEPS_DIR:-$root/build/deps}"

fail() { echo "setup: ÉCHEC : $*" >&2; exit 1; }
step() { echo "setup: $*"; }

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else
    command -v sudo >/dev/null || fail "ni root ni sudo : impossible d'installer les paquets"
    SUDO=(sudo)
fi

packages=(
    build-essential cmake ninja-build ccache pkg-config xz-utils
    libvulkan-dev mesa-vulkan-drivers libvulkan-volk-dev
    glslang-tools glslc vulkan-validationlayers vulkan-tools
    libsdl2-dev nlohmann-json3-dev libbullet-dev liblua5.4-dev libstb-dev
    libtinygltf-dev libassimp-dev libenet-dev libmeshoptimizer-dev libfmt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool fonts-dejavu-core
    fonts-symbola  # the media-control symbols (⏸) no DejaVu face has
    zenity  # the editor's open and save dialogs
    python3  # the start-up benchmark
    iproute2  # ip: the network namespaces of the discovery tests (unshare is util-linux's)
    libarchive-tools  # bsdtar: the zip of an exported game (GNU tar writes no zip)
    # Sound files no one here wrote, read by the audio tests: Ogg Vorbis
    # (/usr/share/sounds/freedesktop) and WAV (/usr/share/sounds/alsa).
    sound-theme-freedesktop alsa-utils
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
# bookworm's own Mesa (22.3) lacks descriptor indexing in lavapipe: require 25+.
mesa=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)
if [ -n "$mesa" ] && dpkg --compare-versions "$mesa" lt 25; then
    missing+=(mesa-vulkan-drivers)
fi

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

archive_uri() {
    # The address of the configured bookworm archive, so that backports and
    # trixie come from the same mirror as the rest of the system.
    local uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        uri=$(awk '/^URIs:/{u=$2} /^Suites:/ && /bookworm( |$)/{print u; exit}' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1=="deb" && $0 ~ / bookworm / {for(i=2;i<=NF;i++) if ($i ~ /^(https?|ftp|file):/) {print $i; exit}}' /etc/apt/sources.list)
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}

if [ ${#missing[@]} -gt 0 ]; then
    step "paquets manquants : ${missing[*]}"
    apt_target=()
    if [ "$codename" = "bookworm" ]; then
        if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
            step "ajout de bookworm-backports"
            printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
                "$(archive_uri)" | "${SUDO[@]}" tee /etc/apt/sources.list.d/zorvan-backports.sources >/dev/null \
                || fail "impossible d'écrire la source bookworm-backports"
        fi
        apt_target=(-t bookworm-backports)
    fi
    "${SUDO[@]}" apt-get update -q || fail "apt-get update"
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q --no-install-recommends \
        "${apt_target[@]}" "${packages[@]}" || fail "apt-get install"
fi

# --- trixie items, unpacked under $deps -------------------------------------
have_header() { [ -f "/usr/include/$1" ]; }

need_vma=1;  have_header vk_mem_alloc.h && need_vma=0
[ -f "$deps/vma/usr/include/vk_mem_alloc.h" ] && need_vma=0
need_ma=1;   have_header miniaudio.h && need_ma=0; have_header miniaudio/miniaudio.h && need_ma=0
[ -n "$(find "$deps/miniaudio" -name miniaudio.h -print -quit 2>/dev/null)" ] && need_ma=0
need_imgui=1; [ -f "$deps/imgui/imgui.h" ] && need_imgui=0
need_recast=1; [ -f "$deps/recast/Recast/Include/Recast.h" ] && need_recast=0

if [ $((need_vma + need_ma + need_imgui + need_recast)) -gt 0 ]; then
    apt_dir="$deps/apt"
    mkdir -p "$apt_dir/etc/preferences.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$deps/download"
    uri=$(archive_uri)
    printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\ndeb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' \
        "$uri" "$uri" > "$apt_dir/etc/trixie.list"
    apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/etc"
              -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
              -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
              -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1 -q)
    if [ -z "$(ls "$apt_dir/lists" | grep -i trixie | head -1)" ]; then
        step "listes de paquets trixie (configuration privée)"
        apt-get "${apt_opts[@]}" update >/dev/null || fail "apt-get update (trixie, configuration privée)"
    fi
    cd "$deps/download"
    if [ $need_vma -eq 1 ]; then
        step "Vulkan Memory Allocator (trixie)"
        apt-get "${apt_opts[@]}" download libvulkan-memory-allocator-dev || fail "téléchargement de libvulkan-memory-allocator-dev"
        rm -rf "$deps/vma"; dpkg -x libvulkan-memory-allocator-dev_*.deb "$deps/vma" || fail "décompression de VMA"
    fi
    if [ $need_ma -eq 1 ]; then
        step "miniaudio (trixie)"
        apt-get "${apt_opts[@]}" download libminiaudio-dev || fail "téléchargement de libminiaudio-dev"
        rm -rf "$deps/miniaudio"; dpkg -x libminiaudio-dev_*.deb "$deps/miniaudio" || fail "décompression de miniaudio"
    fi
    unpack_source() { # name destination
        local name=$1 dest=$2 orig
        apt-get "${apt_opts[@]}" source --download-only "$name" || fail "téléchargement des sources de $name"
        orig=$(ls "${name}"_*.orig.tar.* | head -1) || fail "archive .orig de $name introuvable"
        rm -rf "$dest" "$dest.tmp"; mkdir -p "$dest.tmp"
        tar -xf "$orig" -C "$dest.tmp" || fail "décompression de $orig"
        # The archive holds one top folder; the destination is its content.
        local top; top=$(find "$dest.tmp" -mindepth 1 -maxdepth 1 -type d | head -1)
        mv "$top" "$dest"; rm -rf "$dest.tmp"
    }
    if [ $need_imgui -eq 1 ]; then step "Dear ImGui (sources trixie)"; unpack_source imgui "$deps/imgui"; fi
    if [ $need_recast -eq 1 ]; then step "Recast/Detour (sources trixie)"; unpack_source recastnavigation "$deps/recast"; fi
    cd "$root"
fi

# --- Bullet's own sources (bookworm), only on request ------------------------
# The threaded Bullet build is weighed against the packaged library by
# bench/physics (cmake -DZV_BULLET_THREADS_BENCH=ON); the engine itself uses
# the package.
if [ "${ZV_BULLET_SOURCE:-0}" = 1 ] && [ ! -f "$deps/bullet/src/btBulletDynamicsAll.cpp" ]; then
    src_dir="$deps/apt-bookworm-src"
    mkdir -p "$src_dir/etc/preferences.d" "$src_dir/lists/partial" "$src_dir/cache/archives/partial" "$deps/download"
    printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s bookworm main\n' "$(archive_uri)" \
        > "$src_dir/etc/bookworm-src.list"
    src_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$src_dir/etc"
              -o "Dir::Etc::PreferencesParts=$src_dir/etc/preferences.d"
              -o "Dir::State::Lists=$src_dir/lists" -o "Dir::Cache=$src_dir/cache"
              -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1 -q)
    step "sources de Bullet (bookworm, configuration privée)"
    apt-get "${src_opts[@]}" update >/dev/null || fail "apt-get update (sources bookworm)"
    (cd "$deps/download" && apt-get "${src_opts[@]}" source --download-only bullet) || fail "téléchargement des sources de bullet"
    orig=$(ls "$deps/download"/bullet_*.orig.tar.* | head -1) || fail "archive .orig de bullet introuvable"
    rm -rf "$deps/bullet" "$deps/bullet.tmp"; mkdir -p "$deps/bullet.tmp"
    tar -xf "$orig" -C "$deps/bullet.tmp" || fail "décompression de $orig"
    mv "$(find "$deps/bullet.tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$deps/bullet"; rm -rf "$deps/bullet.tmp"
fi

[ -f "$deps/imgui/imgui.h" ] || fail "imgui.h absent de $deps/imgui"
[ -f "$deps/recast/Recast/Include/Recast.h" ] || fail "Recast.h absent de $deps/recast"
step "dépendances prêtes ($deps)"
