#!/bin/bash
# ksb-stage draws the standing buttons and clicks them with the mouse: the auto, skip and hide
# buttons, the log view's open button and a submenu button, each with four one-colour pictures.
# The state lines (game messages included) and the pictures match the committed ones.
set -u
bin="$1/tools/ksb-stage"
data="$2/tests/data/buttons"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Every button's four scripts show one of four committed pictures.
mkdir -p "$dir/data"
cp "$data"/*.bmp "$dir/data/"
for base in txauto txauto_stop txskip txskip_stop txoff smsave smload smcfg lgon lgup lgdown lgoff lgskip lgvoice; do
    for pair in normal: on:_on disable:_disable over:_over; do
        file="$dir/data/$base${pair#*:}.as"
        printf '\xff\xfe' >"$file"
        printf '0 i %s.bmp 0 0\r\n' "${pair%%:*}" | iconv -f UTF-8 -t UTF-16LE >>"$file"
    done
done

"$bin" "$data/buttons.scene" --size 128x24 --sysdir "$dir" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
    || fail "scene: exit $?: $(cat "$dir/stderr")"
if [ -n "${KSB_UPDATE_REFERENCES:-}" ]; then
    cp "$dir/stdout" "$data/buttons.out"
fi
diff "$data/buttons.out" "$dir/stdout" || fail "state lines differ"
for p in shown hover pressed stop hidden; do
    if [ -n "${KSB_UPDATE_REFERENCES:-}" ]; then
        cp "$dir/$p.png" "$data/$p.png"
    fi
    cmp -s "$data/$p.png" "$dir/$p.png" || fail "$p.png differs"
done

# Bad button lines stop the scene and name the line.
for line in 'button log 6 0x55 0 0' 'button tilt 1 2 3' 'submenu maybe' 'button auto 1 2'; do
    printf '%s\n' "$line" >"$dir/bad.scene"
    "$bin" "$dir/bad.scene" --sysdir "$dir" --out "$dir" >/dev/null 2>"$dir/stderr"
    [ $? = 1 ] || fail "'$line': exit code"
    grep -q '^line 1: ' "$dir/stderr" || fail "'$line': $(cat "$dir/stderr")"
done
echo ok
