#!/usr/bin/env bash
# Type-checks and bundles the TypeScript tools under bench/ui (the novel
# generator and the data-layer benchmarks) into build/tools/*.mjs for Node.
set -euo pipefail
cd "$(dirname "$0")/../ui"
npx tsc --noEmit -p ../bench/ui
npx vite build --config ../bench/ui/vite.config.mjs
