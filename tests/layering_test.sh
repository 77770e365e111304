#!/bin/sh
# The parts of src/ depend one way: run control on reporting, the engine and the platform;
# reporting on the engine and the platform; dravo-study on the engine and the platform; the
# engine and the platform on nothing of theirs. Prints every include that points the wrong way.
src=$1
status=0
check() {
  folder=$1
  shift
  for part in "$@"; do
    if grep -rn "#include \"$part/" "$src/$folder"; then status=1; fi
  done
}
check engine report run study platform
check report run study
check study report run
check platform engine report run study
# The engine writes no text of the program's own.
if grep -rn '#include "texts.h"' "$src/engine"; then status=1; fi
# The machine's rules are the engine's own; the other parts go through its public headers.
if grep -rn '#include "engine/machine.h"' "$src" --exclude-dir=engine; then status=1; fi
exit $status
