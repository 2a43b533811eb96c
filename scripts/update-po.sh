#!/usr/bin/env bash
# Run by hand after user texts change: extracts every translatable text of the
# sources into data/po/tvx.pot, rewrites the English catalogue from it (each
# text translates to itself) and merges the new texts into the other catalogues.
# The build compiles data/po/*.po into lib/locale/<lang>/LC_MESSAGES/tvx.mo.
set -euo pipefail
cd "$(dirname "$0")/.."

po=data/po
# Layers still waiting for their code have no folder yet.
folders=$(for d in main storage ondisk cbr scan discovery tree fat ntfs found recover clone update session gtk cli launcher; do
  if [ -d "$d" ]; then echo "$d"; fi; done)
# shellcheck disable=SC2086
sources=$(find $folders -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)

# shellcheck disable=SC2086
xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS \
  --keyword=_ --keyword=N_ --keyword=ngettext_tvx:1,2 \
  --package-name=Tolvex --msgid-bugs-address=none --sort-by-file \
  --output=$po/tvx.pot $sources
# The dialogs' layouts carry their own texts (translatable="yes").
xgettext --language=Glade --from-code=UTF-8 --join-existing --sort-by-file \
  --output=$po/tvx.pot $(find gtk -name '*.ui' | LC_ALL=C sort)

msginit --no-translator --no-wrap --locale=en --input=$po/tvx.pot --output-file=$po/en.po.new
# msginit writes the English plural rule; replace its boilerplate comment lines.
sed -i -e '1,/^msgid ""/{/^#/d}' $po/en.po.new
sed -i -e '1i # English catalogue of Tolvex: every text translates to itself.' $po/en.po.new
sed -i -e 's/charset=[A-Za-z0-9-]*\\n/charset=UTF-8\\n/' $po/en.po.new
mv $po/en.po.new $po/en.po

for file in $po/*.po; do
  [ "$(basename "$file")" = en.po ] && continue
  msgmerge --quiet --update --backup=none --no-wrap --no-fuzzy-matching "$file" $po/tvx.pot
done
