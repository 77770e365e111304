#!/bin/sh
# The parts of src/ depend one way: run control on reporting, the engine and the platform;
# reporting on the engine and the platform; dravo-study on the engine and the platform; the
# engine and the platform on nothing of theirs. Within dravo-study each room includes only the
# rooms below it. Prints every include that points the wrong way.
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

# The engine's public headers: the rest of it is its own.
public="engine.h waypoints.h stretch_counts.h draw_count.h ideal_source.h random_source.h base_blocks.h"
for include in $(grep -rhoE '#include "engine/[^"]+"' "$src" --exclude-dir=engine | sed 's/.*"engine\///; s/"$//' | sort -u); do
  case " $public " in
    *" $include "*) ;;
    *) grep -rn "#include \"engine/$include\"" "$src" --exclude-dir=engine; status=1 ;;
  esac
done

# dravo-study's rooms and the rooms each may include.
allowed() {
  case $1 in
    request | faults | numerics) echo "" ;;
    cluster) echo "faults" ;;
    statistics) echo "request numerics" ;;
    play) echo "request numerics statistics cluster faults" ;;
    formats) echo "request numerics statistics" ;;
    html) echo "request numerics statistics formats" ;;
    outputs) echo "request faults play" ;;
    command_line) echo "request" ;;
    program) echo "request faults numerics statistics play formats html outputs cluster command_line" ;;
    *) echo "unknown" ;;
  esac
}
for folder in "$src"/study/*/; do
  room=$(basename "$folder")
  rooms=$(allowed "$room")
  if [ "$rooms" = unknown ]; then
    echo "src/study/$room: a room the layering test does not know"
    status=1
    continue
  fi
  for include in $(grep -rhoE '#include "study/[a-z_]+/' "$folder" | sed 's/.*"study\///; s/\/$//' | sort -u); do
    case " $room $rooms " in
      *" $include "*) ;;
      *) grep -rn "#include \"study/$include/" "$folder"; status=1 ;;
    esac
  done
done
# Every source of dravo-study lies in a room.
if ls "$src"/study/*.h "$src"/study/*.cpp 2>/dev/null; then status=1; fi
exit $status
