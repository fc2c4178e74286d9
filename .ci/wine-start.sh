# Sourced by the stages that run Windows programs: start_wine_session DIR
# makes a new Wine prefix in DIR/wine-prefix (a leftover one is ended and
# removed first) and starts, in the background, the session the programs run
# in, made ready by DIR/wine-ready.exe (.ci/wine-session says how).  The
# session's server is ended however the stage ends.
start_wine_session() {
  x86_64-w64-mingw32-gcc -O2 -Wall -Werror -o "$1/wine-ready.exe" .ci/wine-ready.c
  export WINEDEBUG=-all WINEPREFIX="$PWD/$1/wine-prefix"
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w
    rm -rf "$WINEPREFIX"
  fi
  .ci/wine-session "$1/wine-ready.exe" >"$1/wine-session.log" 2>&1 &
  wine_session=$!
  trap end_wine_session EXIT
}
end_wine_session() {
  wait "$wine_session" 2>/dev/null || true
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
