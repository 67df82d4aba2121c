#!/usr/bin/env bash
# --import-devices as a user runs it, and the names and notes it sets in
# every output of --devices: a good file, each kind of bad file (refused
# whole, lines and reasons said, nothing written), a byte order mark,
# GB18030, an export read back, a file of 10 000 rows.
set -u
scanner=$1
pass=0 fail=0
state=$(mktemp -d)
export XDG_STATE_HOME=$state
trap 'rm -rf "$state"' EXIT
check() {  # name, condition result
  if [ "$2" = 0 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL: $1"; fi
}
files=$state/files
mkdir -p "$files"

# A good file: one device named, one added; CR LF ends, a note of two lines.
printf 'MAC,label,note\r\n00-1B-21-0A-0B-0C,财务打印机,"二楼\r\n东侧, ""靠窗"""\r\n02:00:00:00:00:01,备用笔记本,\r\n' \
  >"$files/good.csv"
out=$("$scanner" --import-devices "$files/good.csv" 2>&1); rc=$?
[ "$rc" = 0 ] && [ "$out" = "已导入：命名 0 台设备，新增 2 台，未变 0 台" ]
check "a good file is imported (got $rc: $out)" $?
out=$("$scanner" --import-devices "$files/good.csv" 2>&1); rc=$?
[ "$rc" = 0 ] && [ "$out" = "已导入：命名 0 台设备，新增 0 台，未变 2 台" ]
check "the same file again changes nothing (got $rc: $out)" $?

# The names and notes in every output.
out=$("$scanner" --devices)
want=$(printf '00-1B-21-0A-0B-0C\t无\t财务打印机\t无\t\t无\t无\t二楼 东侧, "靠窗"\n02-00-00-00-00-01\t无\t备用笔记本\t无\t\t无\t无\t\n共 2 台设备')
[ "$out" = "$want" ]; check "--devices text shows label and note (got: $out)" $?
"$scanner" --devices --format csv >"$files/export.csv"
want=$(printf 'mac,address,name,name_source,vendor,first_seen,last_seen,label,note\r\n00-1B-21-0A-0B-0C,,,,,,,财务打印机,"二楼\n东侧, ""靠窗"""\r\n02-00-00-00-00-01,,,,,,,备用笔记本,\r\n')
[ "$(cat "$files/export.csv")" = "$want" ]
check "--devices --format csv has label and note (got: $(cat "$files/export.csv"))" $?
out=$("$scanner" --devices --format json)
want='{"devices":[{"mac":"00-1B-21-0A-0B-0C","address":"","name":"","name_source":null,"vendor":"","first_seen":null,"last_seen":null,"label":"财务打印机","note":"二楼\u000a东侧, \"靠窗\""},{"mac":"02-00-00-00-00-01","address":"","name":"","name_source":null,"vendor":"","first_seen":null,"last_seen":null,"label":"备用笔记本","note":""}]}'
[ "$out" = "$want" ]; check "--devices --format json has label and note (got: $out)" $?

# The export read back after an edit in a spreadsheet: one label changed.
sed 's/备用笔记本/会议室笔记本/' "$files/export.csv" >"$files/edited.csv"
out=$("$scanner" --import-devices "$files/edited.csv" 2>&1); rc=$?
[ "$rc" = 0 ] && [ "$out" = "已导入：命名 1 台设备，新增 0 台，未变 1 台" ] &&
  "$scanner" --devices | grep -q "会议室笔记本"
check "the export, edited, reads back (got $rc: $out)" $?

# A byte order mark, and GB18030 as a Chinese Windows spreadsheet saves it.
printf '\xef\xbb\xbfmac,label\r\n02-00-00-00-00-02,带BOM\r\n' >"$files/bom.csv"
printf 'mac,label,note\r\n02-00-00-00-00-03,\xb2\xe2\xca\xd4,\xb1\xb8\xd7\xa2\r\n' >"$files/gb18030.csv"
for name in bom gb18030; do
  out=$("$scanner" --import-devices "$files/$name.csv" 2>&1); rc=$?
  [ "$rc" = 0 ] && [ "$out" = "已导入：命名 0 台设备，新增 1 台，未变 0 台" ]
  check "$name file is imported (got $rc: $out)" $?
done
"$scanner" --devices | grep -q "^02-00-00-00-00-02	无	带BOM	" &&
  "$scanner" --devices | grep -q "^02-00-00-00-00-03	无	测试	.*	备注$"
check "the byte order mark is not part of the header, GB18030 comes out as UTF-8" $?

# Bad files: status 2, every faulty line with its reason, nothing written.
before=$("$scanner" --devices --format csv)
bad() {  # title, file content (printf format), expected message after the first line
  local title=$1 content=$2 want=$3
  printf "$content" >"$files/bad.csv"
  local err rc
  err=$("$scanner" --import-devices "$files/bad.csv" 2>&1 >/dev/null); rc=$?
  [ "$rc" = 2 ] && [ "$err" = "$files/bad.csv 未导入，设备清单未改动：
$want" ] && [ "$("$scanner" --devices --format csv)" = "$before" ]
  check "$title: refused whole, said, nothing written (got $rc: $err)" $?
}
bad "a bad MAC among good rows" 'mac,label\n02-00-00-00-00-09,new\n02-00-00-00-00-0X,x\n00-1B-21-0A-0B-0C,改名\n' \
  "第 3 行：Mac地址无效"
bad "an overlong name" "mac,label\n02-00-00-00-00-09,$(printf '名%.0s' $(seq 65))\n" \
  "第 2 行：名称超过64个字符"
bad "an overlong note" "mac,note\n02-00-00-00-00-09,$(printf 'n%.0s' $(seq 1001))\n" \
  "第 2 行：备注超过1000个字符"
bad "a direction override" 'mac,label\n02-00-00-00-00-09,"a\xe2\x80\xaeb"\n' \
  "第 2 行：名称或备注含有不可见字符或改变文字方向的字符（名称也不能只有空格）"
bad "a repeated MAC" 'mac,label\n02-00-00-00-00-09,a\n02:00:00:00:00:09,b\n' \
  "第 3 行：Mac地址与前面的行重复"
bad "no header row" '02-00-00-00-00-09,a\n' \
  "第 1 行：第一行应为标题行, 含 mac 列和 label 或 note 列"
bad "a stray quote" 'mac,label\n02-00-00-00-00-09,a"b\n' \
  "第 2 行：不是有效的CSV (引号不配对或位置不对)"
bad "neither UTF-8 nor GB18030" 'mac,label\n02-00-00-00-00-09,\xff\xff\n' \
  "文件既不是UTF-8也不是GB18030编码的文本"
err=$("$scanner" --import-devices "$files/missing.csv" 2>&1 >/dev/null); rc=$?
[ "$rc" = 2 ] && [ "$err" = "$files/missing.csv：文件或文件夹不存在" ]
check "a missing file exits 2 naming it (got $rc: $err)" $?
# At most 100 faults listed, then how many more.
{ echo mac,label; for i in $(seq 150); do echo "bad$i,x"; done; } >"$files/many-bad.csv"
err=$("$scanner" --import-devices "$files/many-bad.csv" 2>&1 >/dev/null); rc=$?
[ "$rc" = 2 ] && [ "$(echo "$err" | wc -l)" = 102 ] && [ "$(echo "$err" | tail -n 1)" = "另有 50 处问题未列出" ]
check "150 faulty lines: 100 listed, the rest counted (got $rc)" $?

# A file of 10 000 rows, in one transaction.
/usr/bin/python3 - "$files/big.csv" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8", newline="") as f:
    f.write("mac,label,note\r\n")
    for i in range(10000):
        f.write("02-00-00-01-%02X-%02X,设备 %d,\"备注 %d\r\n第二行\"\r\n" % (i >> 8, i & 0xFF, i, i))
PY
out=$("$scanner" --import-devices "$files/big.csv" 2>&1); rc=$?
[ "$rc" = 0 ] && [ "$out" = "已导入：命名 0 台设备，新增 10000 台，未变 0 台" ] &&
  [ "$("$scanner" --devices | tail -n 1)" = "共 10004 台设备" ] &&
  "$scanner" --devices | grep -q "^02-00-00-01-26-0F	无	设备 9743	无		无	无	备注 9743 第二行$"
check "a file of 10 000 rows is imported whole (got $rc: $out)" $?

# Two imports at once: neither loses a row.
printf 'mac,label\n02-00-00-02-00-01,a\n' >"$files/one.csv"
printf 'mac,label\n02-00-00-02-00-02,b\n' >"$files/two.csv"
"$scanner" --import-devices "$files/one.csv" >/dev/null & first=$!
"$scanner" --import-devices "$files/two.csv" >/dev/null & second=$!
wait "$first"; rc1=$?; wait "$second"; rc2=$?
[ "$rc1" = 0 ] && [ "$rc2" = 0 ] && [ "$("$scanner" --devices | tail -n 1)" = "共 10006 台设备" ]
check "two imports at once both stand (got $rc1 $rc2)" $?

"$scanner" --import-devices "$files/good.csv" 10.0.0.1 >/dev/null 2>&1; [ $? = 2 ]
check "--import-devices with a target exits 2" $?

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
