-- Indexes of the customer list's quick find.
-- LIKE ignores the case of ASCII letters in SQLite, so a prefix LIKE ('x%') can use
-- only an index in NOCASE collation; the exact lookups (=) use the BINARY ones.
-- Statements are separated by lines holding only GO.

CREATE INDEX IF NOT EXISTS ix_cm_name_nocase ON cm (cm_name COLLATE NOCASE)
GO
CREATE INDEX IF NOT EXISTS ix_cm_tel_nocase ON cm (cm_tel COLLATE NOCASE)
GO
CREATE INDEX IF NOT EXISTS ix_cm_work_unit_nocase ON cm (cm_work_unit COLLATE NOCASE)
GO
CREATE INDEX IF NOT EXISTS ix_cm_work_tel ON cm (cm_work_tel)
GO
CREATE INDEX IF NOT EXISTS ix_cm_work_tel_nocase ON cm (cm_work_tel COLLATE NOCASE)
GO
CREATE INDEX IF NOT EXISTS ix_t_familymember_ftel ON t_familymember (ftel)
GO
CREATE INDEX IF NOT EXISTS ix_t_familymember_fmobile ON t_familymember (fmobile)
GO
CREATE INDEX IF NOT EXISTS ix_t_familymember_fname_nocase ON t_familymember (fname COLLATE NOCASE)
GO
CREATE INDEX IF NOT EXISTS ix_t_familymember_ftel_nocase ON t_familymember (ftel COLLATE NOCASE)
GO
CREATE INDEX IF NOT EXISTS ix_t_familymember_fmobile_nocase ON t_familymember (fmobile COLLATE NOCASE)
GO
