# Progress and waits for the program tests; sourced. A test that runs into its time limit has
# said where it stood, and a wait that gives up says what it waited for.
#   step TEXT...                 print TEXT with the seconds since the test began
#   wait_for SECONDS WHAT CMD... run CMD every 0.2 s until it succeeds; say every 15 s that it
#                                still waits; return 1 (having said so) after SECONDS

step() { echo "[${SECONDS}s] $*"; }

wait_for() {
  local limit=$1 what=$2
  shift 2
  local start=$SECONDS next=$((SECONDS + 15))
  until "$@"; do
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      step "gave up waiting for $what after ${limit}s"
      return 1
    fi
    if [ "$SECONDS" -ge "$next" ]; then
      step "still waiting for $what"
      next=$((SECONDS + 15))
    fi
    sleep 0.2
  done
  step "$what (after $((SECONDS - start))s)"
}

# run_watched FILE OUT ERR CMD...: run CMD with its output in OUT and ERR, saying every 30 s
# how far it has come (the last line of FILE, its trace); return its status.
run_watched() {
  local file=$1 out=$2 err=$3
  shift 3
  "$@" >"$out" 2>"$err" &
  local pid=$! next=$((SECONDS + 30))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$next" ]; then
      step "still running; the trace's last line: $(tail -n 1 "$file" 2>/dev/null)"
      next=$((SECONDS + 30))
    fi
    sleep 0.5
  done
  wait "$pid"
}
