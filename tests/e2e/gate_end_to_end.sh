#!/usr/bin/env bash
# End to end over loopback: the headless gate runner against a real database, with simulated
# panels sending tag reads and taking relay commands.
#   gate_end_to_end.sh PARKORA_ADMIN PARKORA_GATE PARKORA_PANEL_SIM
set -euo pipefail
admin=$1 gate=$2 sim=$3
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
db=$work/PARKORA.GDB
fail() {
    echo "FAIL: $*" >&2
    echo "--- gate output" >&2
    cat "$work"/gate*.out >&2 || true
    exit 1
}
sql() { isql-fb -q -ch UTF8 -user SYSDBA "$db" <<<"SET HEADING OFF; $1"; }
value() { sql "$1" | awk 'NF { v = $1 } END { print v }'; }
free_port() {
    local p
    for _ in $(seq 1 50); do
        p=$((20000 + RANDOM % 20000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && ! ss -lun | grep -q ":$p "; then
            echo "$p"
            return
        fi
    done
    return 1
}
wait_for() { # FILE PATTERN [COUNT]
    local n=${3:-1}
    for _ in $(seq 1 300); do
        [ "$(grep -c -- "$2" "$1" 2>/dev/null || true)" -ge "$n" ] && return 0
        sleep 0.1
    done
    fail "no '$2' (x$n) in $1"
}

udp=$(free_port)
relay_port=$(free_port)
refused_port=$(free_port)

"$admin" create-database "$db" --institution "Deneme Sitesi" >/dev/null
# 200 cards with a tag each, a panel that answers, one that refuses and one that never answers.
stall_out=$work/stall.out
"$sim" stall >"$stall_out" &
pids+=($!)
wait_for "$stall_out" "^[0-9]"
stall_port=$(head -1 "$stall_out")
sql "
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 200) DO BEGIN
    INSERT INTO KART (SIRA, CARINO, DURUM, ADI, SOYADI, ISLEM, ENGELLE)
      VALUES (:I, :I, 'AKTİF', 'Şükrü', 'Öztürk ' || :I, 'Üye Kayıt', 'False');
    INSERT INTO KARTETIKET (SIRA, KARTID, ETIKETAD) VALUES (:I, :I, LPAD(:I, 7, '0'));
    I = I + 1;
  END
END^
SET TERM ; ^
UPDATE KART SET ENGELLE = 'True' WHERE SIRA = 2;
INSERT INTO PBAGLANTI (SIRA, MAKINENO, CIHAZADI, KAPIADI, IPADRES, PORTNO, SERINO, ROLE1, ROLE2)
  VALUES (1, 1, 'Giriş Paneli', 'Ana Otopark', '127.0.0.1', '$relay_port', '1234', 'True', 'False');
INSERT INTO PBAGLANTI (SIRA, MAKINENO, CIHAZADI, IPADRES, PORTNO, SERINO, ROLE1)
  VALUES (2, 2, 'Kapalı Panel', '127.0.0.1', '$refused_port', '0002', 'True');
INSERT INTO PBAGLANTI (SIRA, MAKINENO, CIHAZADI, IPADRES, PORTNO, SERINO, ROLE1)
  VALUES (3, 3, 'Sessiz Panel', '127.0.0.1', '$stall_port', '0003', 'True');
COMMIT;" >/dev/null

relay_out=$work/relay.out
"$sim" listen --port "$relay_port" >"$relay_out" 2>/dev/null &
pids+=($!)

start_gate() { # OUTPUT
    "$gate" --database "$db" --port "$udp" --relay-timeout 500 --verbose >"$1" 2>&1 &
    gate_pid=$!
    pids+=($gate_pid)
    wait_for "$1" "listening on UDP port $udp"
}
read_tag() { # TAG [PANEL] [DIRECTION] [TIME]
    "$sim" send --port "$udp" --tag "$1" --panel "${2:-1}" --direction "${3:-1}" --date 150326 --time "${4:-081502}"
}
raw() { "$sim" send-raw --port "$udp" --text "$1"; }

# 1. The worked example: one row, one relay command with relay 1 closed.
start_gate "$work/gate1.out"
read_tag 0000001
wait_for "$relay_out" '^%DT123400100000000'
[ "$(head -1 "$relay_out")" = "%DT123400100000000""10""000000**CR" ] || fail "relay line: $(head -1 "$relay_out")"
wait_for "$work/gate1.out" "logged SIRA 1, relay command sent"
# Again within the repeat window: dropped.
read_tag 0000001 1 1 081520
# A blocked card: logged, no command.
read_tag 0000002
wait_for "$work/gate1.out" "logged SIRA 2$"
grep -q "^repeated" "$work/gate1.out" || fail "repeated read not dropped"

# 2. Bad input: dropped silently, the listener goes on.
msg() { printf '%%CD%s%s%s0000000000%s%s%s' "$@"; } # SERIAL PANEL DIRECTION TAG DATE TIME
[ "$(msg 1234 001 1 0000001 150326 081502 | wc -c)" = 40 ] || fail "read message layout"
raw ""
raw "%CD"
raw "$(msg 1234 001 1 0000003 150326 081502 | head -c 39)"
raw "$(msg 1234 001 1 0000003 150326 081502 | sed 's/^%CD/%cd/')"
raw "$(msg 1234 0x1 1 0000003 150326 081502)"
raw "$(msg 1234 001 1 0000003 310226 081502)"
raw "$(msg 1234 001 1 0000003 150326 250000)"
raw "$(msg 1234 001 3 0000003 150326 081502)"
raw "$(msg 1234 001 1 0000003 150326 081502)$(head -c 9000 /dev/zero | tr '\0' 'x')"
head -c 300 /dev/urandom | tr -d '\0' >"$work/noise"
raw "$(cat "$work/noise")"
# 3. Panels that refuse or never answer: no row, and the next read is handled.
read_tag 0000003 2
read_tag 0000004 3
read_tag 0000005 1
wait_for "$work/gate1.out" "logged SIRA 3, relay command sent"
[ "$(grep -c '^failed' "$work/gate1.out")" -eq 2 ] || fail "refused and silent panels not both failed"
grep -q "^logged SIRA 4" "$work/gate1.out" && fail "more rows than expected"

# 4. SIGTERM: a clean stop, every row committed.
kill -TERM "$gate_pid"
wait "$gate_pid" || fail "gate did not stop cleanly"
[ "$(value "SELECT COUNT(*) FROM ISLEM;")" = 3 ] || fail "expected 3 rows"
[ "$(value "SELECT ADSOYAD FROM ISLEM WHERE SIRA = 3;")" = "Şükrü" ] || fail "name not kept"
[ "$(value "SELECT COUNT(*) FROM ISLEM WHERE SIRA = 2 AND GECISTIPI = 'Online Engelli Geçiş';")" = 1 ] ||
    fail "blocked passage row"

# 5. SIGKILL while panels send: every committed row is whole after a restart.
start_gate "$work/gate2.out"
(
    for i in $(seq 10 200); do
        read_tag "$(printf '%07d' "$i")" 1 1 "09$(printf '%02d%02d' $((i / 60)) $((i % 60)))"
    done
) &
sender=$!
wait_for "$work/gate2.out" "^logged" 20
kill -9 "$gate_pid"
wait "$sender" || true
wait "$gate_pid" 2>/dev/null || true
rows=$(value "SELECT COUNT(*) FROM ISLEM;")
[ "$rows" -ge 20 ] || fail "rows before the kill are lost ($rows)"
[ "$(value "SELECT COUNT(DISTINCT SIRA) FROM ISLEM;")" = "$rows" ] || fail "duplicate numbers"
broken=$(value "SELECT COUNT(*) FROM ISLEM WHERE KARTID IS NULL OR ADSOYAD IS NULL OR TARIH IS NULL OR SAAT IS NULL
  OR ISLEMTIPI IS NULL OR ACIKLAMA IS NULL OR ACIKLAMA2 IS NULL OR GECISTIPI IS NULL OR DURUM2 IS NULL
  OR ETIKETNO IS NULL OR PANELNO IS NULL;")
[ "$broken" = 0 ] || fail "$broken rows are not whole"
start_gate "$work/gate3.out"
read_tag 0000001 1 2 120000
wait_for "$work/gate3.out" "logged SIRA $((rows + 1)),"
kill -TERM "$gate_pid"
wait "$gate_pid" || fail "gate did not stop cleanly after the restart"
echo "gate end to end: 1 passed, 0 failed"
