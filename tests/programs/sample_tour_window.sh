#!/usr/bin/env bash
# The tour of the sample game played in a real window (X11 under Xvfb) instead of headless; see
# sample_tour.sh. Skipped (77) where Xvfb is not installed.
exec bash "$(dirname "$0")/sample_tour.sh" "$1" "$2" window
