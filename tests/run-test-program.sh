#!/usr/bin/env bash
# Runs one test program (or one shard of it: GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX in the environment) on a session bus and in a runtime
# folder of its own, so that programs running side by side never meet on the
# bus name, the script endpoint's token or the messaging socket.
rt="$(mktemp -d)"
export XDG_RUNTIME_DIR="$rt"
dbus-run-session -- "$@" --gtest_brief=1
rc=$?
rm -rf "$rt"
exit $rc
