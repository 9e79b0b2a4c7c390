#!/usr/bin/env bash
# The password and the session token stay out of the log file, standard error
# and the screens after a successful login, a rejected one and a broken
# Config.toml that holds the password. The quick part of
# scripts/secrets_check.sh (which adds more scenarios and core dumps).
set -euo pipefail
if ! command -v python3 >/dev/null; then
  echo "python3 is required for the token-recording proxy"
  exit 1
fi
export ZX_SECRETS_SCENARIOS="login_ok wrong_password config_error"
export ZX_SECRETS_CORE=0
exec bash "${ZX_SOURCE_DIR:?}/scripts/secrets_check.sh"
