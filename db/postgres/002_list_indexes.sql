-- Indexes of the customer list's quick find.
-- A prefix LIKE ('x%') can use a btree index only in C collation or with the pattern
-- operator class; a varchar_pattern_ops index also serves the exact lookups (=).
-- Statements are separated by lines holding only GO.

CREATE INDEX IF NOT EXISTS ix_cm_work_tel_like ON cm (cm_work_tel varchar_pattern_ops)
GO
CREATE INDEX IF NOT EXISTS ix_t_familymember_fname_like ON t_familymember (fname varchar_pattern_ops)
GO
CREATE INDEX IF NOT EXISTS ix_t_familymember_ftel_like ON t_familymember (ftel varchar_pattern_ops)
GO
CREATE INDEX IF NOT EXISTS ix_t_familymember_fmobile_like ON t_familymember (fmobile varchar_pattern_ops)
GO
