#!/usr/bin/env bash
# quit_signal.sh in a real window (X11 under Xvfb) while an error box is open; skipped (77) where
# Xvfb is not installed.
exec bash "$(dirname "$0")/quit_signal.sh" "$1" "$2" window
