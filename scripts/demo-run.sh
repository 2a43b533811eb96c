#!/usr/bin/env bash
# The demo itself, over already built programs in the folder given: a small
# disk with an MBR and a FAT32 volume is made with the real tools, damaged, and
# scanned by tvx.
set -euo pipefail
bin="$(cd "$1" && pwd)"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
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
echo "the first of the demo files" >"$work/letter.txt"
head -c 300000 /dev/urandom >"$work/photo.bin"
mmd -i "$work/part.img" ::/Documents
mcopy -i "$work/part.img" "$work/letter.txt" ::/Documents/letter.txt
mcopy -i "$work/part.img" "$work/photo.bin" ::/photo.bin
dd if="$work/part.img" of="$work/disk.img" bs=512 seek=2048 conv=notrunc status=none
rm "$work/part.img"

echo "== the same disk with its partition table wiped"
dd if=/dev/zero of="$work/disk.img" bs=512 count=1 conv=notrunc status=none
sha256sum "$work/disk.img" >"$work/before.sha"

echo "== tvx scan (Deep Scan of every sector)"
"$bin/tvx" scan "$work/disk.img"

sha256sum -c --quiet "$work/before.sha" && echo "== the Source was not changed"
