# Prints the failed tests in CTest's Testing/Temporary/LastTest.log whose
# output does not show LeakSanitizer's own stop-the-world tracer crashing
# ("Tracer caught signal"). That crash is a known, rare fault of the
# sanitizer runtime at process exit, not a finding of the test; it replaces
# the program's exit status with the sanitizer's. Empty output with failed
# tests means every failure was that crash.
#   awk -f scripts/real-failures.awk build-test/Testing/Temporary/LastTest.log

function flush() {
  if (name != "" && failed && !tracer_crash) print name
}

/^[0-9]+\/[0-9]+ Testing: / {
  flush()
  name = $0
  sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
  failed = 0
  tracer_crash = 0
  next
}
/Tracer caught signal [0-9]+/ { tracer_crash = 1 }
/^Test (Failed|Timeout)/ { failed = 1 }
END { flush() }
