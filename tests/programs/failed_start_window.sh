#!/usr/bin/env bash
# The failed starts of failed_start.sh in a real window (X11 under Xvfb); skipped (77) where Xvfb
# is not installed.
exec bash "$(dirname "$0")/failed_start.sh" "$1" "$2" window
