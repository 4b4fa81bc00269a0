# Prints, for each failed test in CTest's Testing/Temporary/LastTest.log,
# its name and the lines around its failures (gtest's "Failure" lines and
# what follows them, sanitizer reports, uncaught exceptions), cut short, so
# that the end of a long log shows why the run failed.
#   awk -f scripts/failure-digest.awk build-test/Testing/Temporary/LastTest.log

function flush(   i, shown, left) {
  if (name == "" || !failed) return
  print "==== " name
  shown = 0
  left = 0
  for (i = 1; i <= count && shown < 60; i++) {
    if (lines[i] ~ /Failure|FAILED|ERROR: |runtime error|exception|Timeout/) left = 8
    if (left > 0) {
      print substr(lines[i], 1, 400)
      shown++
      left--
    }
  }
}

/^[0-9]+\/[0-9]+ Testing: / {
  flush()
  name = $0
  sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
  count = 0
  failed = 0
  next
}
/^Test (Failed|Timeout)/ { failed = 1 }
{ if (count < 20000) lines[++count] = $0 }
END { flush() }
