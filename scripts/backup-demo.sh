#!/usr/bin/env bash
# Sets up and builds, then starts the archiver.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
exec build/src/apps/vardock/vardock "$@"
