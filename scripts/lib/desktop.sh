# A desktop of its own for the programs a script starts after it: xdg-open
# (and xdg-email, through it) hands every web and mail address to one given
# program, whatever browser the user has registered, and reaches nothing of
# the user's desktop session (its desktop detection, its session bus, its
# settings). Source it, then call own_desktop.

# own_desktop FOLDER PROGRAM: lays out FOLDER (settings, a desktop entry for
# PROGRAM as the handler of http, https and mailto addresses) and exports the
# environment that makes xdg-open use it.
own_desktop() {
  local folder=$1 program=$2
  mkdir -p "$folder/config" "$folder/data/applications" "$folder/bin"
  # Found through PATH: xdg-open cuts a desktop entry's Exec at the first
  # blank, so a path with blanks could not stand there.
  ln -sfn "$program" "$folder/bin/tarvo-demo-browser"
  cat >"$folder/data/applications/tarvo-demo-browser.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Tarvo demo browser
Exec=tarvo-demo-browser %u
NoDisplay=true
ENTRY
  cat >"$folder/config/mimeapps.list" <<'LIST'
[Default Applications]
x-scheme-handler/http=tarvo-demo-browser.desktop
x-scheme-handler/https=tarvo-demo-browser.desktop
x-scheme-handler/mailto=tarvo-demo-browser.desktop
LIST
  # xdg-open looks for a handler in XDG_CONFIG_HOME first, and takes BROWSER
  # where it finds none.
  export XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/data
  export PATH=$folder/bin:$PATH BROWSER=tarvo-demo-browser
  # Without these it takes the desktop's own opener (gio, kde-open, exo-open,
  # ...), which never reads BROWSER; it also asks the session bus whether
  # GNOME runs, and an unset bus address would start a bus of its own.
  unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION DESKTOP XDG_MENU_PREFIX \
    KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG \
    WAYLAND_DISPLAY XDG_SESSION_TYPE
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/no-bus
}
