-- Failed logins per login name, shared by every workstation: after five in a row the
-- name waits before its password is checked again (TLoginThrottle). A successful
-- login or the administrator's "norvale-cli unlock-login" removes the row.
-- Statements are separated by lines holding only GO.

CREATE TABLE IF NOT EXISTS t_loginfail (
    login_name varchar(50) NOT NULL PRIMARY KEY,
    fail_count integer NOT NULL DEFAULT 0,
    last_fail timestamp(0) NOT NULL
)
GO
CREATE INDEX IF NOT EXISTS ix_t_loginfail_last_fail ON t_loginfail (last_fail)
GO
