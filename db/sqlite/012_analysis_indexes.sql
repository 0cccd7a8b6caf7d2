-- Sales analyses join every sales line to its customer for the recycle-bin flag (and
-- the region and scope): an index that holds the key and the flag answers each line
-- from the index alone, without reading the customer's row.
-- Statements are separated by lines holding only GO.

CREATE INDEX IF NOT EXISTS ix_cm_key_fdelete ON cm (cm_areaname, cm_id, fdelete)
GO
