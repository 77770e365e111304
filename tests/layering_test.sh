#!/bin/sh
# The parts of src/ depend one way: run control on reporting and the engine, reporting on the
# engine, the engine on nothing of theirs. Prints every include that points the wrong way.
src=$1
status=0
check() {
  folder=$1
  shift
  for part in "$@"; do
    if grep -rn "#include \"$part/" "$src/$folder"; then status=1; fi
  done
}
check engine report run study
check report run study
check study report run
# The engine writes no text of the program's own.
if grep -rn '#include "texts.h"' "$src/engine"; then status=1; fi
exit $status
