#!/usr/bin/env bash
# The demo itself, over already built programs in the folder given: a small
# disk with an MBR and a FAT32 volume is made with the real tools, files are
# deleted and the partition table is wiped, and tvx gets everything back.
set -euo pipefail
bin="$(cd "$1" && pwd)"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/tvx" --version
echo "== the Sources this machine shows"
"$bin/tvx" sources || true

echo "== a 64 MiB disk with one FAT32 partition and a few files"
truncate -s 64M "$work/disk.img"
printf 'label: dos\nstart=2048, type=c\n' | sfdisk -q "$work/disk.img"
truncate -s $(( (131072 - 2048) * 512 )) "$work/part.img"
mkfs.vfat -F 32 -s 1 -h 2048 -n DEMO "$work/part.img" >/dev/null
mkdir -p "$work/originals/Documents"
echo "the first of the demo files" >"$work/originals/Documents/letter.txt"
head -c 300000 /dev/urandom >"$work/originals/Holiday photo.bin"
head -c 70000 /dev/urandom >"$work/originals/Documents/Résumé 2026.doc"
mmd -i "$work/part.img" ::/Documents
mcopy -m -i "$work/part.img" "$work/originals/Documents/letter.txt" ::/Documents/letter.txt
mcopy -m -i "$work/part.img" "$work/originals/Documents/Résumé 2026.doc" "::/Documents/Résumé 2026.doc"
mcopy -m -i "$work/part.img" "$work/originals/Holiday photo.bin" "::/Holiday photo.bin"
dd if="$work/part.img" of="$work/disk.img" bs=512 seek=2048 conv=notrunc status=none
rm "$work/part.img"

echo "== damage: 'Holiday photo.bin' deleted, then the partition table wiped"
mdel -i "$work/disk.img@@1M" "::/Holiday photo.bin"
dd if=/dev/zero of="$work/disk.img" bs=512 count=1 conv=notrunc status=none
sha256sum "$work/disk.img" >"$work/before.sha"

echo "== tvx scan (Deep Scan of every sector)"
"$bin/tvx" scan "$work/disk.img"
echo "== tvx ls --fs 0"
"$bin/tvx" --quiet ls --fs 0 "$work/disk.img"
echo "== tvx recover --fs 0"
"$bin/tvx" --quiet recover --fs 0 --to "$work/recovered" "$work/disk.img"

echo "== every file came back byte for byte"
(cd "$work/originals" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/want.sha"
(cd "$work/recovered" && sha256sum -c --quiet "$work/want.sha") && echo "all $(wc -l <"$work/want.sha") files identical"
sha256sum -c --quiet "$work/before.sha" && echo "== the Source was not changed"
