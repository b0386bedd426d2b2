#!/usr/bin/env bash
# Installs the Dormivo program folder and its menu entries for this user.
#   scripts/install.sh [--package Dormivo.tar.gz] [FOLDER]
# FOLDER defaults to ~/Dormivo. Without --package the three tools are built
# and packaged first. The user's MySet.ini, database/ and log/ in FOLDER are
# left as they are: only the programs and the menu entries are replaced.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
package=
folder=
while [ $# -gt 0 ]; do
  case "$1" in
    --package) package=$2; shift 2 ;;
    -h | --help) sed -n '2,7p' "$0"; exit 0 ;;
    *) folder=$1; shift ;;
  esac
done
folder=${folder:-$HOME/Dormivo}
case "$folder" in
  *[\"\`\$\\%]*)
    echo "install.sh: the folder may not hold \" \` \$ \\ or % (menu entries cannot name it): $folder" >&2
    exit 2
    ;;
esac
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

if [ -z "$package" ]; then
  "$source_dir/scripts/package.sh"
  package=$source_dir/build/Dormivo.tar.gz
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
tar -xzf "$package" -C "$unpacked"
staged=$unpacked/Dormivo

# Programs replaced whole (a running tool keeps its old file); the folders the
# tools use made when missing and never emptied.
for tool in Safrendo Setvanta Novaroll; do
  install -m 755 "$staged/$tool" "$folder/.$tool.new"
  mv -f "$folder/.$tool.new" "$folder/$tool"
done
mkdir -p "$folder/database" "$folder/log" "$folder/update"

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data_home/applications" "$data_home/icons/hicolor/scalable/apps"
while IFS=$'\t' read -r tool icon name name_zh comment comment_zh; do
  case "$tool" in '#'* | '') continue ;; esac
  install -m 644 "$staged/share/icons/$icon.svg" "$data_home/icons/hicolor/scalable/apps/$icon.svg"
  # Exec quotes the path, so a folder with blanks still starts the tool.
  cat >"$data_home/applications/$icon.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=$name
Name[zh_CN]=$name_zh
Comment=$comment
Comment[zh_CN]=$comment_zh
Exec="$folder/$tool"
Path=$folder
Icon=$icon
Terminal=false
Categories=Office;
ENTRY
done <"$staged/share/menu-entries.tsv"
command -v update-desktop-database >/dev/null &&
  update-desktop-database "$data_home/applications" >/dev/null 2>&1 || true
echo "Installed in $folder, with menu entries in $data_home/applications"
