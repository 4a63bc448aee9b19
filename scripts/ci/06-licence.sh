#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every source names its licence (scripts/spdx.sh --write adds the line).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/spdx.sh
