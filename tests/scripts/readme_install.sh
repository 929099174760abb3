#!/usr/bin/env bash
# README's by-hand install and remove lines, taken from README.md itself, run on an empty HOME
# against the built bundles: the install puts each bundle whole where hosts look (and lv2info
# finds it); after the plug-in ran and its settings files exist, the remove line leaves nothing
# of it but what README says stays, and the folders that hosts share.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
lv2=$(cd "${BRIMWELL_LV2:?path of Brimwell.lv2}" && pwd)
vst3=$(cd "${BRIMWELL_VST3:?path of Brimwell.vst3}" && pwd)
host=${BRIMWELL_HOST:?path of brimwell_host}
uri="https://calvorra.example/plugins/brimwell"
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
# README's lines run in the source folder, whose build/ holds the Release artefacts: here the
# artefacts of the build under test stand in for them.
artefacts=$(dirname "$(dirname "$lv2")")
[[ $(dirname "$vst3") == "$artefacts/VST3" ]] || fail "the bundles are not in one build's artefacts"
mkdir -p "$work/src/build/Brimwell_artefacts"
ln -s "$artefacts" "$work/src/build/Brimwell_artefacts/Release"
export HOME="$work/home"; mkdir "$HOME"
unset LV2_PATH

# The first sh block after a bullet's title, without the list's indent.
block_after() {
    awk -v title="$1" 'index($0, title) { found = 1 }
        found && /^ *```sh$/ { inside = 1; next }
        inside && /^ *```$/ { exit }
        inside { sub(/^ +/, ""); print }' "$root/README.md"
}
install=$(block_after "**Install.**")
remove=$(block_after "**Remove it:**")
[[ -n "$install" && -n "$remove" ]] || fail "README.md has no sh block of install or remove lines"
# What README says stays: the paths named in the paragraph after the remove block.
stays=$(awk 'index($0, "**Remove it:**") { found = 1 }
    found && /^ *```$/ { after = 1; next }
    after && /^- / { exit }
    after' "$root/README.md" | grep -o '`~/[^`]*`' | tr -d '`' | sed "s|^~|$HOME|")
[[ -n "$stays" ]] || fail "README.md names nothing that stays after removal"

echo "--- install"; echo "$install"
(cd "$work/src" && bash -euo pipefail -c "$install") || fail "the install lines failed"
diff -r "$lv2" "$HOME/.lv2/Brimwell.lv2" > /dev/null || fail "~/.lv2/Brimwell.lv2 is not the built bundle"
diff -r "$vst3" "$HOME/.vst3/Brimwell.vst3" > /dev/null || fail "~/.vst3/Brimwell.vst3 is not the built bundle"
installed=$(cd "$HOME" && find . -mindepth 1 | sort)
expected=$( (cd "$HOME" && echo ./.lv2 && echo ./.vst3 && find ./.lv2/Brimwell.lv2 ./.vst3/Brimwell.vst3) | sort)
[[ "$installed" == "$expected" ]] || fail "the install put more than the two bundles into HOME: $installed"
lv2info "$uri" | grep -q "$HOME/.lv2/Brimwell.lv2" || fail "lv2info does not find the plug-in in ~/.lv2"

# In use: each installed format loaded by a host (which makes the preset folder), and the files
# the Standalone and the editor keep their settings in.
"$host" "$HOME/.lv2/Brimwell.lv2" --list > /dev/null || fail "the installed LV2 does not load"
"$host" "$HOME/.vst3/Brimwell.vst3" --list > /dev/null || fail "the installed VST3 does not load"
mkdir -p "$HOME/.config" "$HOME/.Brimwell"
echo '<PROPERTIES/>' > "$HOME/.config/Brimwell.settings"
echo '<PROPERTIES/>' > "$HOME/.Brimwell/Brimwell.settings"
[[ -f "$HOME/Documents/Calvorra/Presets/Brimwell/Default.rcp" ]] || fail "no preset folder after use"

echo "--- remove"; echo "$remove"
(cd "$work/src" && bash -euo pipefail -c "$remove") || fail "the remove line failed"
left=""
while IFS= read -r path; do
    kept=0
    for stay in $stays; do
        # What stays, what is inside it, and the folders above it.
        [[ $path == "$stay" || $path == "$stay"/* || $stay == "$path"/* ]] && kept=1
    done
    # The folders hosts and other programs share may stay, empty.
    [[ $kept == 0 && -d $path && -z $(ls -A "$path") ]] && [[ $path =~ /\.(lv2|vst3|config)$ ]] && kept=1
    (( kept )) || left+="$path "
done < <(find "$HOME" -mindepth 1)
[[ -z "$left" ]] || fail "the remove line left: $left"
echo "readme install: the bundles landed whole in ~/.lv2 and ~/.vst3; removal left only $(echo $stays)"
