#!/bin/sh
# `cmake --install` puts loadable bundles into the VST3 and LV2 folders: installs into a scratch
# DESTDIR and loads the installed copies.
# Usage: install_test.sh CMAKE BUILD_DIR VEXO_HOST VST3_INSTALL_DIR LV2_INSTALL_DIR LV2INFO
set -eu

cmake=$1 build=$2 host=$3 vst3_dir=$4 lv2_dir=$5 lv2info=$6
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch" "$cmake" --install "$build" >/dev/null

for bundle in "$scratch$vst3_dir/Vexo.vst3/Contents/x86_64-linux/Vexo.so" "$scratch$lv2_dir/Vexo.lv2/manifest.ttl"; do
    if [ ! -f "$bundle" ]; then
        echo "FAILED: not installed: $bundle"
        exit 1
    fi
done

HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" "$host" vst3 "$scratch$vst3_dir/Vexo.vst3" --check
LV2_PATH="$scratch$lv2_dir" "$lv2info" https://marrowtone.example/plugins/vexo | grep -q 'Name:[[:space:]]*Vexo'
echo "installed bundles load from $vst3_dir and $lv2_dir"
