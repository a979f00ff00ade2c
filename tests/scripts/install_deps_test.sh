#!/usr/bin/env bash
# Runs scripts/install-deps with apt-get, dpkg-query and id replaced by
# stand-ins on PATH, a temporary policy-rc.d path and a stand-in for the
# rig's package fetch. Nothing outside the test's own folder is touched.
set -uo pipefail
script=${1:?usage: install_deps_test.sh PATH/TO/install-deps}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

make_stand_ins() {
  local bin=$work/bin
  rm -rf "$bin"; mkdir -p "$bin"
  # dpkg-query -W -f=FORMAT PACKAGE...: a package is installed when its name
  # is in $work/installed; the others are unknown, as dpkg-query says them.
  cat > "$bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
[ "$1" = -W ] && [ "${2#-f=}" != "$2" ] || { echo "stand-in: unexpected $*" >&2; exit 2; }
format=${2#-f=}; shift 2
declare -A have=()
while read -r name; do have[$name]=1; done < "$STAND_IN_DIR/installed"
status=0
for pkg in "$@"; do
  if [ -n "${have[$pkg]:-}" ]; then
    line=${format//'${Package}'/$pkg}
    printf '%b' "${line//'${Status}'/install ok installed}"
  else
    echo "dpkg-query: no packages found matching $pkg" >&2; status=1
  fi
done
exit $status
SH
  # apt-get: records its arguments and whether the policy file was there.
  cat > "$bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "$*" >> "$STAND_IN_DIR/apt.log"
if [ -e "$GF_POLICY_RC" ]; then echo policy-present >> "$STAND_IN_DIR/apt.log"; fi
case "$*" in *" install "*) [ -n "${APT_FAILS:-}" ] && exit 100;; esac
exit 0
SH
  cat > "$bin/id" <<'SH'
#!/usr/bin/env bash
[ "${1:-}" = "-u" ] && { echo "${STAND_IN_UID:-0}"; exit 0; }
exec /usr/bin/id "$@"
SH
  cat > "$bin/fetch" <<'SH'
#!/usr/bin/env bash
echo fetched >> "$STAND_IN_DIR/fetch.log"
SH
  chmod 755 "$bin"/*
}

# run CASE POLICY(present|absent) INSTALLED... -- GROUPS...
run_case() {
  case_name=$1 policy_state=$2; shift 2
  local dir=$work/$case_name
  mkdir -p "$dir"
  : > "$dir/installed"
  while [ "$1" != "--" ]; do echo "$1" >> "$dir/installed"; shift; done
  shift
  if [ "$policy_state" = present ]; then printf 'kept\n' > "$dir/policy-rc.d"; fi
  STAND_IN_DIR=$dir GF_POLICY_RC=$dir/policy-rc.d GF_FETCH_PACKAGES=$work/bin/fetch \
    PATH=$work/bin:$PATH bash "$script" "$@" > "$dir/out" 2> "$dir/err"
  status=$?
  dir_of_case=$dir
}

make_stand_ins
build_list=$(sed -n '/^    build) echo/,/;;/p' "$script" | tr -d '\\;' | sed 's/build) echo//' | tr -s ' \n' '\n' | grep -v '^$')

for state in present absent; do
  # Everything but cmake and sqlite3 is there already.
  # shellcheck disable=SC2086
  run_case "missing-$state" "$state" $(echo "$build_list" | grep -vx -e cmake -e libsqlite3-dev) -- build
  [ "$status" -eq 0 ] || fail "exit $status: $(cat "$dir_of_case/err")"
  install_line=$(grep -- ' install ' "$dir_of_case/apt.log" || true)
  case "$install_line" in
    *" cmake libsqlite3-dev") ;;
    *) fail "apt-get install asked for: '$install_line'" ;;
  esac
  grep -q -- ' update' "$dir_of_case/apt.log" || fail "no apt-get update"
  grep -q policy-present "$dir_of_case/apt.log" || fail "no policy file while installing"
  if [ "$state" = present ]; then
    [ "$(cat "$dir_of_case/policy-rc.d" 2>/dev/null)" = kept ] || fail "the machine's policy file was changed or removed"
  else
    [ ! -e "$dir_of_case/policy-rc.d" ] || fail "the script's own policy file was left behind"
  fi
  [ -s "$dir_of_case/err" ] && fail "unexpected error output: $(cat "$dir_of_case/err")"
  [ "$failures" -eq 0 ] && passes=$((passes + 1))
done

# Nothing missing: no apt-get, the rig's packages are still fetched.
before=$failures
rig_list=$(sed -n '/^    rig) echo/,/;;/p' "$script" | tr -d '\\;' | sed 's/rig) echo//' | tr -s ' \n' '\n' | grep -v '^$')
# shellcheck disable=SC2086
run_case nothing-missing absent $build_list $rig_list -- build rig
[ "$status" -eq 0 ] || fail "exit $status: $(cat "$dir_of_case/err")"
[ ! -e "$dir_of_case/apt.log" ] || fail "apt-get ran with nothing missing"
grep -q fetched "$dir_of_case/fetch.log" 2>/dev/null || fail "rig packages not fetched"
[ "$failures" -eq "$before" ] && passes=$((passes + 1))

# A failing install says so in one line and removes the policy file it made.
before=$failures
APT_FAILS=1 run_case apt-fails absent -- build
[ "$status" -ne 0 ] || fail "a failed apt-get install ended with exit 0"
grep -q '^install-deps: failed' "$dir_of_case/err" || fail "no failure line: $(cat "$dir_of_case/err")"
[ ! -e "$dir_of_case/policy-rc.d" ] || fail "policy file left after a failure"
[ "$failures" -eq "$before" ] && passes=$((passes + 1))

# Not root: a clear message, nothing installed.
before=$failures
STAND_IN_UID=1000 run_case not-root absent -- build
[ "$status" -eq 1 ] || fail "exit $status as non-root"
grep -q 'run as root' "$dir_of_case/err" || fail "no root message"
[ ! -e "$dir_of_case/apt.log" ] || fail "apt-get ran as non-root"
[ "$failures" -eq "$before" ] && passes=$((passes + 1))

# An unknown group is refused with a message.
before=$failures
run_case unknown-group absent -- nosuch
[ "$status" -eq 2 ] || fail "exit $status for an unknown group"
grep -q "unknown group 'nosuch'" "$dir_of_case/err" || fail "no message for an unknown group"
[ "$failures" -eq "$before" ] && passes=$((passes + 1))

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
