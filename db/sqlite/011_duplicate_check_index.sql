-- The duplicate check of the import looks a customer up by name and telephone
-- together: one index on both finds the match in one probe however many customers
-- share a name. It also serves every lookup and order by name alone, so the index on
-- the name alone goes (an insert keeps the same number of indexes to write).
-- Statements are separated by lines holding only GO.

CREATE INDEX IF NOT EXISTS ix_cm_name_tel ON cm (cm_name, cm_tel)
GO
DROP INDEX IF EXISTS ix_cm_name
GO
