#!/bin/bash
# The installed tools as users run them: tables of cases, each a command,
# its input, the status and message it must give and the files afterwards.
# usage: tools_cases.sh PREFIX WORKDIR
set -u
prefix=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
export PATH=$prefix/bin:$PATH
package=$(find "$prefix" -path '*/tintl/__init__.py' | head -1)
PYTHONPATH=$(dirname "$(dirname "$package")")
export PYTHONPATH
libdir=$(dirname "$(dirname "$(find "$prefix" -name tintl.pc | head -1)")")  # lib, or lib/<triplet>
unset TINTL_TABLES LC_ALL LANG LC_CTYPE LC_COLLATE
failures=0

# check NAME STATUS ERR-PATTERN COMMAND...: runs COMMAND in bash from the
# work directory; its status must be STATUS and its standard error match
# the extended regular expression ERR-PATTERN ("" for an empty one).
# Standard output is left in out, standard error in err.
check() {
    local name=$1 want=$2 pattern=$3
    shift 3
    bash -c "$*" >out 2>err
    local got=$?
    local errtext
    errtext=$(cat err)
    if [ "$got" != "$want" ]; then
        echo "FAIL $name: status $got, not $want: $*"; echo "  stderr: $errtext"; failures=$((failures + 1))
    elif [ -z "$pattern" ] && [ -n "$errtext" ]; then
        echo "FAIL $name: stderr not empty: $errtext"; failures=$((failures + 1))
    elif [ -n "$pattern" ] && ! grep -Eq -- "$pattern" err; then
        echo "FAIL $name: stderr lacks /$pattern/: $errtext"; failures=$((failures + 1))
    fi
}

# same NAME FILE EXPECTED-BYTES (printf form): the file's bytes afterwards.
same() {
    local name=$1 file=$2
    if ! cmp -s "$file" <(printf "$3"); then
        echo "FAIL $name: $file holds $(od -An -c "$file" | head -3)"; failures=$((failures + 1))
    fi
}

# ---- every write failure reported with the file's name, exit 2 ----------
seq 1 400000 > nums
printf 'b\na\n' > small
keep() { printf 'old\n' > kept; }
check sort-full-stdout 2 '<stdout>: No space left on device' 'tintl sort -n nums > /dev/full'
check sort-full-small 2 '<stdout>: No space left on device' 'tintl sort small > /dev/full'
check convert-full 2 '<stdout>: No space left on device' 'tintl -f utf-8 -t latin1 nums > /dev/full'
check compress-full 2 '<stdout>: No space left on device' 'tintl compress nums > /dev/full'
check list-full 2 '<stdout>: No space left on device' 'tintl -l > /dev/full'
check help-full 2 '<stdout>: No space left on device' 'tintl sort --help > /dev/full'
check tables-full 2 '<stdout>: No space left on device' 'tintl tables list > /dev/full'
keep
check sort-fsize 2 'kept: File too large' 'ulimit -f 100; trap "" XFSZ; tintl sort -n -o kept nums'
same sort-fsize-kept kept 'old\n'
check convert-fsize 2 'kept: File too large' 'ulimit -f 100; trap "" XFSZ; tintl -f utf-8 -t latin1 -o kept nums'
same convert-fsize-kept kept 'old\n'
mkdir -p tmp
check sort-fsize-T 2 'tmp/tintl-sort\.[^:]*: File too large' \
    'ulimit -f 100; trap "" XFSZ; tintl sort -S 100K -T tmp -o /dev/null nums'
[ -z "$(ls -A tmp)" ] || { echo "FAIL sort-fsize-T: temporaries left: $(ls tmp)"; failures=$((failures + 1)); }
# A small full filesystem, in a user and mount namespace of our own.
if unshare -rm true 2>/dev/null; then
    mkdir -p small-fs
    fs() { echo "unshare -rm bash -c 'mount -t tmpfs -o size=256k none small-fs && $*'"; }
    check sort-disk-o 2 'small-fs/sorted: No space left on device' "$(fs tintl sort -n -o small-fs/sorted nums)"
    check sort-disk-T 2 'small-fs/tintl-sort\.[^:]*: No space left on device' \
        "$(fs tintl sort -n -S 1M -T small-fs -o /dev/null nums)"
    check convert-disk 2 'small-fs/out: No space left on device' "$(fs tintl -f utf-8 -t latin1 -o small-fs/out nums)"
else
    echo "skipped: a full filesystem (no user namespaces to mount one in)"
fi

# ---- a byte the input page leaves undefined is bad input, exit 1 ---------
# name | input (printf) | command | status | message | file | its bytes (printf)
while IFS='|' read -r name input command want pattern file output; do
    printf "$input" > in
    check "$name" "$want" "$pattern" "$command"
    same "$name" "$file" "$output"
done <<'CASES'
ascii-e9|ab\xe9c\n|tintl -f ascii -t utf-8 in|1|in: byte 2: undefined in us-ascii \(byte 0xE9\), conversion stopped|out|ab
ascii-e9-c|ab\xe9c\n|tintl -c -f ascii -t utf-8 in|1|in: byte 2: undefined in us-ascii \(byte 0xE9\), dropped|out|abc\n
8859-8-fc|x\xfcy|tintl -f iso-8859-8 -t utf-8 in|1|byte 1: undefined in iso-8859-8 \(byte 0xFC\)|out|x
sjis-8540|a\x85\x40b|tintl -f sjis -t utf-8 in|1|byte 1: undefined in shift_jis \(bytes 0x85 0x40\)|out|a
sjis-defined|\x82\xa0|tintl -f sjis -t utf-8 in|0||out|\xe3\x81\x82
in-place|ab\xe9c\n|tintl -f ascii -t utf-8 -o in in|1|in: not written|in|ab\xe9c\n
translit-c|na\xc3\xafve caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad|tintl -c -f utf-8 -t ascii//TRANSLIT in|1|U\+4E2D is not in us-ascii, dropped|out|naive cafe EUR 
translit|caf\xc3\xa9 \xe4\xb8\xad|tintl -f utf-8 -t ascii//TRANSLIT in|1|U\+4E2D is not in us-ascii, replaced|out|cafe ?
from-ignore|a\xffb|tintl -f utf-8//IGNORE -t latin1 in|1|byte 1: malformed UTF-8 \(byte 0xFF\), dropped|out|ab
CASES

# ---- no output onto a file the same run reads ------------------------------
mkdir -p tb mk
cp "$prefix/share/tintl/TUINTL.TB" tb/
cp tb/TUINTL.TB tables.orig
ln -sf TUINTL.TB tb/link.svg
ln -f tb/TUINTL.TB tb/hard.svg
cp "$source_dir/tables/mappings/cp10000.txt" mk/m.txt
cp mk/m.txt mapping.orig
ln -sf m.txt mk/link
printf 'codepage 10000 mapping m.txt\n' > mk/x.manifest
# name | command | status | message
while IFS='|' read -r name command want pattern; do
    check "$name" "$want" "$pattern" "$command"
done <<'CASES'
chart-onto-tables|tintl tables chart cp437 --tables tb -o tb/TUINTL.TB|2|tb/TUINTL.TB: is the table file this run reads
chart-onto-symlink|tintl tables chart cp437 --tables tb -o tb/link.svg|2|tb/link.svg: is the table file this run reads
chart-onto-hard-link|tintl tables chart cp437 --tables tb -o tb/hard.svg|2|tb/hard.svg: is the table file this run reads
order-onto-tables|tintl tables order de --tables tb -o tb/TUINTL.TB|2|is the table file this run reads
convert-onto-tables|tintl -f latin1 -t utf-8 --tables tb -o tb/link.svg /dev/null|2|is the table file this run reads
sort-onto-tables|tintl sort -l de --tables tb -o tb/hard.svg small|2|is the table file this run reads
mktables-onto-mapping|tintl-mktables mk/x.manifest mk/m.txt|1|mk/m.txt: is a mapping file this run reads
mktables-onto-link|tintl-mktables mk/x.manifest mk/link|1|mk/link: is a mapping file this run reads
CASES
cmp -s tb/TUINTL.TB tables.orig || { echo "FAIL: the table file was written over"; failures=$((failures + 1)); }
cmp -s mk/m.txt mapping.orig || { echo "FAIL: the mapping file was written over"; failures=$((failures + 1)); }

# ---- the compressed file: signature, streams, length, CRC-32 --------------
printf 'Gr\xc3\xbc\xc3\x9fe, \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80\n' > text
tintl compress -o good.tuz text
size=$(stat -c %s good.tuz)
python3 - <<'PY'
data = open("good.tuz", "rb").read()
flipped = bytearray(data)
flipped[9] ^= 0x01
open("flipped.tuz", "wb").write(flipped)
open("cut.tuz", "wb").write(data[:-3])
open("appended.tuz", "wb").write(data + b"\0")
crc = bytearray(data)
crc[-1] ^= 0x80
open("crc.tuz", "wb").write(crc)
PY
tintl compress --raw -o bare.tuz text
printf 'old\n' > kept
# name | command | status | message | file | its bytes (printf)
while IFS='|' read -r name command want pattern file output; do
    check "$name" "$want" "$pattern" "$command"
    [ -z "$file" ] || same "$name" "$file" "$output"
done <<'CASES'
signature|head -c 6 good.tuz|0||out|TUZ\x1a\x01\x00
round-trip|tintl decompress good.tuz|0||out|Gr\xc3\xbc\xc3\x9fe, \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80\n
flipped-byte|tintl decompress -o kept flipped.tuz|1|flipped.tuz: byte [0-9]+: damaged: CRC-32 0x[0-9A-F]+, the trailer says|kept|old\n
flipped-crc|tintl decompress -o kept crc.tuz|1|crc.tuz: byte [0-9]+: damaged: CRC-32|kept|old\n
cut-file|tintl decompress -o kept cut.tuz|1|cut.tuz: byte [0-9]+: damaged|kept|old\n
appended|tintl decompress -o kept appended.tuz|1|appended.tuz: byte [0-9]+: damaged|kept|old\n
no-signature|tintl decompress -o kept bare.tuz|1|bare.tuz: not a compressed file of tintl \(no signature\); --raw reads a bare stream|kept|old\n
raw|tintl decompress --raw bare.tuz|0||out|Gr\xc3\xbc\xc3\x9fe, \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80\n
python-reads-tool|python3 -c 'import sys, tintl; sys.stdout.write(tintl.decompress_file(open("good.tuz", "rb").read()))'|0||out|Gr\xc3\xbc\xc3\x9fe, \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80\n
python-flipped|python3 -c 'import tintl; tintl.decompress_file(open("flipped.tuz", "rb").read())'|1|ValueError: compressed file damaged: CRC-32||
python-writes-tool|python3 -c 'import sys, tintl; sys.stdout.buffer.write(tintl.compress_file(open("text", encoding="utf-8").read()))' > py.tuz && tintl decompress py.tuz|0||out|Gr\xc3\xbc\xc3\x9fe, \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80\n
CASES
cmp -s py.tuz good.tuz || { echo "FAIL: the Python package writes another file than the tool"; failures=$((failures + 1)); }

# ---- one rule for a lone UTF-16 surrogate; no lone byte-order mark ---------
printf 'a\0\0\xd8b\0' > lone16
printf a > one
printf '\x02\x00\x06\x00\xd8' > lone.bare  # one character: an empty high-byte run, a raw run of U+D800
# name | command | status | message | file | its bytes (printf)
while IFS='|' read -r name command want pattern file output; do
    printf 'old\n' > kept
    check "$name" "$want" "$pattern" "$command"
    [ -z "$file" ] || same "$name" "$file" "$output"
done <<'CASES'
convert-lone|tintl -f utf-16le -t utf-8 -o kept lone16|1|byte 2: malformed UTF-16, a high surrogate without its low one|kept|old\n
compress-lone|tintl compress --from-code utf-16le -o kept lone16|1|byte 2: malformed UTF-16, a high surrogate without its low one|kept|old\n
decompress-lone|tintl decompress --raw -o kept lone.bare|1|malformed UTF-16 in the stream, a lone surrogate U\+D800|kept|old\n
decompress-lone-16|tintl decompress --raw --to-code utf-16le -o kept lone.bare|1|a lone surrogate U\+D800|kept|old\n
empty-utf16|tintl -f utf-8 -t utf-16 /dev/null|0||out|
one-utf16|tintl -f utf-8 -t utf-16 one|0||out|\xff\xfea\0
CASES

# ---- 17316 is no text's code page -------------------------------------------
printf 'a\x82\xa0' > sjis
check 17316-from 2 'shift_jis-sb \(17316\) is not a text.s code page' 'tintl -f 17316 -t utf-8 sjis'
check 17316-to 2 'is not a text.s code page' 'tintl -f utf-8 -t cp17316 accents'
check 17316-unaccent 2 'is not a text.s code page' 'tintl unaccent -f 17316 sjis'
check 932-reads 0 '' 'tintl -f 932 -t utf-8 sjis'
same 932-reads out 'a\xe3\x81\x82'

# ---- windows-1258: a letter it lacks as letter and mark, read back composed -
# name | input (printf) | command | status | message | file | its bytes (printf)
while IFS='|' read -r name input command want pattern file output; do
    printf "$input" > in
    check "$name" "$want" "$pattern" "$command"
    same "$name" "$file" "$output"
done <<'CASES'
1258-write|Vi\xe1\xbb\x87t \xe1\xba\xbf \xe1\xb9\x8c|tintl -f utf-8 -t 1258 in|0||out|Vi\xea\xf2t \xea\xec \xd3\xde
1258-read|Vi\xea\xf2t \xea\xec \xd3\xde|tintl -f 1258 -t utf-8 in|0||out|Vi\xe1\xbb\x87t \xe1\xba\xbf \xe1\xb9\x8c
1258-precomposed|\xc3\xa0|tintl -f utf-8 -t 1258 in|0||out|\xe0
1258-lacks|\xe4\xb8\xad|tintl -f utf-8 -t 1258 in|1|U\+4E2D is not in windows-1258|out|?
932-wave-dash|\xe3\x80\x9c|tintl -f utf-8 -t 932 in|1|U\+301C is not in shift_jis|out|?
CASES

# ---- unaccent, and normalize its old name ----------------------------------
printf 'Gr\xc3\xbc\xc3\x9fe \xc3\x98\n' > accents
check unaccent 0 '' 'tintl unaccent accents'
same unaccent out 'Gru\xc3\x9fe O\n'
check normalize-alias 0 '' 'tintl normalize accents'
same normalize-alias out 'Gru\xc3\x9fe O\n'
check normalize-help 0 '' 'tintl normalize --help | grep -q "old name of tintl unaccent; it is not Unicode"'

# ---- bash completion: code pages and languages for tables chart/order -----
completion=$(ls "$prefix"/share/bash-completion/completions/* | head -1)
complete_words() {  # the words offered for the command line "$@" ending in the word being completed
    bash -c '. "$0"; COMP_WORDS=("${@}"); COMP_CWORD=$(($# - 1)); _tintl; echo "${COMPREPLY[*]}"' "$completion" "$@"
}
touch zz-file-here
offered=$(complete_words tintl tables chart '')
case " $offered " in
    *" zz-file-here "*) echo "FAIL completion-chart: file names offered: $offered"; failures=$((failures + 1)) ;;
    *" ibm437 "*) ;;
    *) echo "FAIL completion-chart: no ibm437 in: $offered"; failures=$((failures + 1)) ;;
esac
offered=$(complete_words tintl tables order '')
case " $offered " in
    *" zz-file-here "*) echo "FAIL completion-order: file names offered: $offered"; failures=$((failures + 1)) ;;
    *" de "*) ;;
    *) echo "FAIL completion-order: no de in: $offered"; failures=$((failures + 1)) ;;
esac
offered=$(complete_words tintl convert zz-)
[ "$offered" = zz-file-here ] || { echo "FAIL completion-files: $offered"; failures=$((failures + 1)); }

# ---- the table check: damage to the checksum's mark does not switch it off -
python3 - "$prefix/share/tintl/TUINTL.TB" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
mark = bytearray(data)
mark[37] ^= 0x01              # one bit of the mark
mark[len(mark) - 100] ^= 0xFF  # and a byte no invariant covers
open("mark.tb", "wb").write(mark)
elsewhere = bytearray(data)
elsewhere[36:48] = bytes(12)   # as a file written elsewhere
open("elsewhere.tb", "wb").write(elsewhere)
PY
# name | command | status | message
while IFS='|' read -r name command want pattern; do
    check "$name" "$want" "$pattern" "$command"
done <<'CASES'
check-mark|tintl tables check mark.tb >&2|1|checksum mark damaged
mktables-check-mark|tintl-mktables check mark.tb >&2|1|checksum mark damaged
check-elsewhere|tintl tables check elsewhere.tb|0|
require-checksum|tintl tables check --require-checksum elsewhere.tb >&2|1|no checksum, and --require-checksum was given
mktables-require|tintl-mktables check --require-checksum elsewhere.tb >&2|1|no checksum, and --require-checksum was given
check-installed|tintl tables check --require-checksum|0|
CASES

# ---- the README's pkg-config lines, as written, against this prefix --------
mkdir -p readme/examples
cp "$source_dir/examples/hello.c" readme/examples/
awk '/^    export PKG_CONFIG_PATH=/ { on = 1 } on && /^$/ { exit } on' "$source_dir/README.md" |
    sed "s|/opt/tintl/lib|$libdir|g; s|/opt/tintl|$prefix|g" > readme/lines.sh
check readme-pkg-config 0 '' "cd readme && env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH bash -e lines.sh 2>&1 | grep -q 'open' >&2"
[ -s readme/lines.sh ] || { echo "FAIL readme-pkg-config: no lines found in README.md"; failures=$((failures + 1)); }

check help-translit 0 '' 'tintl convert --help | grep -q "TO//TRANSLIT  *write an ASCII stand-in"'
check help-no-default 1 '' 'tintl convert --help | grep -q "TRANSLIT is the default"'

if [ "$failures" != 0 ]; then
    echo "$failures cases failed"
    exit 1
fi
echo "all cases hold"
